// Letter case in setting and schema texts: ASCII only, whatever the locale.
//
// Operations
//   ascii_lower          a copy with A..Z folded to a..z
//   equal_ascii_nocase   equal but for the case of ASCII letters
//
// Notes
//   1. Section and key names are matched without regard to case; folding
//      goes through unsigned char so bytes above 127 pass unchanged.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace anpr {

inline std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

inline bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace anpr
