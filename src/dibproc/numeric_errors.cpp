// The exception kinds of the numeric units of the image library.
//
// Operations
//   EMathError, EDivByZero, ERangeError, EConvertError, EHistogramError
//
// Notes
//   1. Each is an EDIBError, so a caller that catches the library's one
//      exception type catches these too; the destructors live here so the
//      type information is emitted once, in the library.
#include "anpr_dib.h"

EMathError::EMathError(const std::string &message) : EDIBError(message) {}
EMathError::~EMathError() = default;
EDivByZero::EDivByZero(const std::string &message) : EMathError(message) {}
EDivByZero::~EDivByZero() = default;
ERangeError::ERangeError(const std::string &message) : EDIBError(message) {}
ERangeError::~ERangeError() = default;
EConvertError::EConvertError(const std::string &message) : EDIBError(message) {}
EConvertError::~EConvertError() = default;
EHistogramError::EHistogramError(const std::string &message) : EDIBError(message) {}
EHistogramError::~EHistogramError() = default;
