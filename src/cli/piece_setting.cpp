/*
 * Parses the piece size strictly: text such as "12k", with anything after the digits, gives 0 like
 * an unset variable.
 */
#include "cli/piece_setting.h"

#include <cstdlib>

#include "png/png_pieces.h"

uint32_t pngPieceBytesFromEnvironment() {
    const char* text = getenv(PIECE_BYTES_VARIABLE);
    if (!text || !text[0]) return 0;
    char* end = nullptr;
    const unsigned long bytes = strtoul(text, &end, 10);
    if (*end != '\0' || bytes == 0 || bytes > PNG_PIECE_BYTES) return 0;
    return static_cast<uint32_t>(bytes);
}
