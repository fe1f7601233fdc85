// The table of small PNG pictures the batch tool's tests convert, and the
// files of it in a folder (the fuzz corpus's seeds, say).
#pragma once

#include <string>
#include <vector>

#include "support/png_files.h"

// Small pictures (13 × 7 mostly: odd widths, so that packed rows end
// mid-byte) of every colour type and depth of 8 bits or less the batch tool
// takes: grey 1/2/4/8 and RGB 8 with and without a tRNS key, palettes of
// 1/2/4/8 bits with and without tRNS (shorter than 2^depth, and two with
// indices beyond their entries), grey+alpha, RGBA, interlaced versions of
// several, and pictures carrying each kept chunk (iCCP, sRGB, gAMA, cHRM,
// pHYs, eXIf, tEXt, zTXt, iTXt) and dropped ones (tIME, bKGD, prVt) at
// their places. Saturated colours, greys and the key colour in each.
std::vector<PngPicture> pngKinds();
// Pictures of 16 bits a channel, grey, grey+alpha, RGB and RGBA, which the
// batch tool refuses.
std::vector<PngPicture> sixteenBitKinds();

// Writes each of pictures into folder as NAME.png, through writePng with
// its default settings; returns the paths written, in their order. Throws
// std::runtime_error when libpng refuses a picture or a file cannot be
// written.
std::vector<std::string> writePngFiles(const std::vector<PngPicture>& pictures, const std::string& folder);
// Writes each picture of pngKinds() and sixteenBitKinds() into folder as
// NAME.png (as seeds for fuzzing, say), as writePngFiles does.
std::vector<std::string> writePngKinds(const std::string& folder);
