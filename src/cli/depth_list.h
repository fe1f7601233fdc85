// The depths the reader takes (bmp::DEPTHS) as an English list for the
// batch tool's texts: the numbers joined by ", ", the last two by lastJoin
// (" or ", " and ").
#pragma once

#include <string>

std::string depthList(const char* lastJoin);
