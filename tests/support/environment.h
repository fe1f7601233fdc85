// The test process's own environment, which the processes it starts
// inherit: the tool's test settings (TONVALE_TEST_*) among it.
#pragma once

#include <string>

// Sets name to value, or removes it when value is empty.
void setEnvironment(const char* name, const char* value);

// name set to value while the object lives, then removed.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name(name) { setEnvironment(name, value.c_str()); }
    ~ScopedEnvironment() { setEnvironment(name, ""); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name;
};
