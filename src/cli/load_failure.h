// The cause of a failed load, in the words the batch tool prints after the
// file's name: "not a BMP file", "unsupported compression JPEG", ...
#pragma once

#include <cstdint>
#include <string>

// code is what DibImage::load returned; fileBytes and size are the file it
// kept (null and 0 when it read none), whose headers name the details.
std::string loadFailureCause(int code, const uint8_t* fileBytes, uint32_t size);
