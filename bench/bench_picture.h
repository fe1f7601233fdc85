// The benchmarks' pictures: deterministic, with colours from all over the
// cube (and some greys), so that no branch or table sees only easy cases.
#pragma once

#include <cstdint>

#include "image/dib_image.h"

// Fills image (pixels null before) with a width × height 24-bit picture.
// False when the pixels cannot be allocated.
bool makeVariedPicture(DibImage* image, int32_t width, int32_t height);
