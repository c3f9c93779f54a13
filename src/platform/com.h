// The platform's component-object start-up has nothing to do here: the
// library uses no component objects.  The call stays so the module start-up
// reads as it does on every platform.
#pragma once

namespace anpr::platform {
inline void com_initialize_apartment() {}
}  // namespace anpr::platform
