// The cause of a failed load, in the words the batch tool prints after the
// file's name: "not a BMP or PNG file", "unsupported compression JPEG", ...
#pragma once

#include <cstdint>
#include <string>

// code is what reading the file gave (DibImage::load, PictureStream); head
// holds the file's first bytes (at least bmp::LAYOUT_BYTES of them, or the
// whole file; null when none were read) and size is the file's size: the
// headers there name the details.
std::string loadFailureCause(int code, const uint8_t* head, uint32_t size);
