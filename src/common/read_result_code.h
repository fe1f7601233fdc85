// The result code of reading bytes that lay inside a file when it was
// opened (os.h's ReadResult): fewer of them mean that the file changed
// while it was read.
#pragma once

#include "common/os.h"
#include "common/result_codes.h"

inline int readResultCode(ReadResult read) {
    switch (read) {
    case READ_DONE: return IMG_OK;
    case READ_ENDED: return IMG_FILE_CHANGED;
    case READ_FAILED: return IMG_READ_FAILED;
    }
    return IMG_READ_FAILED;
}
