// Files for the Windows tests, through the ANSI functions, so that code page
// 932 names reach the file system as the program's own do.
#pragma once

#include <cstdint>
#include <string>

#include "support/bmp_builder.h"

// The whole file; empty when it cannot be read.
Bytes readWin(const std::string& path);
// Creates or replaces path with bytes; false when not all were written.
bool writeWin(const std::string& path, const Bytes& bytes);
// A BMP of width × height at bits per pixel, with palette after the
// headers, whose rows are a hole in the file (all zero bytes): a picture of
// gigabytes takes no time to write and no room on the disk.
bool writeHollowBmp(const std::string& path, int32_t width, int32_t height, uint16_t bits,
                    const Bytes& palette);
// A BMP file as the program saves it: bfSize counts four trailing zero
// bytes, which follow the rows.
Bytes savedForm(const Bytes& file);
