/*
 * Wraps _putenv on Windows and setenv or unsetenv elsewhere, so that callers need no platform
 * branch.
 */
#include "support/environment.h"

#include <cstdlib>

void setEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv((std::string(name) + "=" + value).c_str());  // "NAME=" removes it
#else
    if (*value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}
