/*
 * Walks bmp::DEPTHS in its own order, picking the joiner that goes before each number.
 */
#include "cli/depth_list.h"

#include "image/bmp_layout.h"

std::string depthList(const char* lastJoin) {
    std::string list;
    for (int i = 0; i < bmp::DEPTH_COUNT; ++i) {
        if (i > 0) list += i + 1 < bmp::DEPTH_COUNT ? ", " : lastJoin;
        list += std::to_string(bmp::DEPTHS[i]);
    }
    return list;
}
