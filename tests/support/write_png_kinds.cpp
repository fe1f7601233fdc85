// Writes the PNG pictures of the tests' table (png_kinds.h) into a folder,
// one NAME.png each: starting files for fuzzing the batch tool's PNG
// reading, or pictures to look at.
// Usage: write_png_kinds FOLDER
#include <cstdio>
#include <exception>
#include <string>

#include "support/png_kinds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_png_kinds FOLDER\n");
        return 2;
    }
    try {
        for (const std::string& path : writePngKinds(argv[1])) std::printf("%s\n", path.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write_png_kinds: %s\n", e.what());
        return 1;
    }
    return 0;
}
