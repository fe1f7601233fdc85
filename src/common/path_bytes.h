// The size of every buffer that holds a path. Paths are counted in bytes of
// the code page (a double-byte character counts as two): at most 259, so
// that the buffer always ends in a zero byte.
#pragma once

enum { PATH_BYTES = 260 };
