// A test setting of the batch tool: with TONVALE_TEST_PNG_PIECE_BYTES set
// to a number from 1 to PNG_PIECE_BYTES, a PNG output is cut into pieces
// of that many bytes of filtered rows (whole rows, one at least) and into
// bands of at most three pieces (StreamSettings::pngPieceBytes), so that
// small pictures in the tests make many pieces and bands, and the threads
// hand rows and dictionaries over between them.
#pragma once

#include <cstdint>

// The environment variable that holds the number.
const char PIECE_BYTES_VARIABLE[] = "TONVALE_TEST_PNG_PIECE_BYTES";

// The number the environment holds; 0 when it holds none, or one out of range.
uint32_t pngPieceBytesFromEnvironment();
