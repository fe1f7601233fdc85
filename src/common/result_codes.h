// Result codes of every layer. The thousands digit names the family:
// 1000 command outcomes, 2000 command errors, 3000 file chooser, 5000 image
// files. Nothing in the program throws; every operation that can fail
// returns one of these.
#pragma once

constexpr int RC_DONE = 1000;               // finished successfully
constexpr int RC_CANCELLED = 1001;          // cancelled, or nothing was done; never reported
constexpr int RC_NO_INPUT_PATH = 2001;      // the open-file dialog failed
constexpr int RC_OPEN_IMAGE_FAILED = 2002;  // the chosen file failed to load as an image
constexpr int RC_NO_IMAGE = 2003;           // there is no loaded image to save

constexpr int FC_OK = 3000;           // a file was chosen
constexpr int FC_CANCELLED = 3001;    // the user dismissed the dialog
constexpr int FC_OPEN_FAILED = 3002;  // the open dialog failed
constexpr int FC_SAVE_FAILED = 3003;  // the save dialog failed

constexpr int IMG_OK = 5000;          // success
constexpr int IMG_FILE_ERROR = 5001;  // the file cannot be opened, created or fully written
constexpr int IMG_NOT_BMP = 5002;     // the file does not begin with "BM"
constexpr int IMG_BAD_DEPTH = 5003;   // bits per pixel is none of bmp::DEPTHS (image/bmp_layout.h)
constexpr int IMG_NO_DATA = 5004;     // the image holds no pixel data
// The file ends before what its headers describe (headers, pixel rows,
// a palette entry), or its width, height or sizes are out of range.
constexpr int IMG_DAMAGED = 5005;
constexpr int IMG_NO_MEMORY = 5006;   // a buffer for the image could not be allocated
constexpr int IMG_BAD_HEADER = 5007;  // the info header has a size the reader does not know
// The compression is not one the reader takes, or not at this depth or row
// order (JPEG or PNG inside, RLE4, RLE8 at 24 bits, a top-down RLE8 file...).
constexpr int IMG_BAD_COMPRESSION = 5008;
// Bit-field masks that do not describe channels: all empty, overlapping,
// not one run of bits, or above bit 15 in a 16-bit file.
constexpr int IMG_BAD_MASKS = 5009;
// Rows wider than the batch tool streams in its memory bound
// (MAX_STREAM_WIDTH, cli/band_plan.h).
constexpr int IMG_TOO_WIDE = 5010;
// The system reported an error while the file was read.
constexpr int IMG_READ_FAILED = 5011;
// The file ended before the size it had when it was opened: it changed
// while it was read.
constexpr int IMG_FILE_CHANGED = 5012;
// The path names a FIFO, a device or another file that is not a regular
// one, and is not read.
constexpr int IMG_NOT_REGULAR_FILE = 5013;
// The output was not to replace a file, and one appeared under its name
// while it was written (common/replacing_file.h).
constexpr int IMG_OUTPUT_EXISTS = 5014;
// The output is a FIFO that no process reads.
constexpr int IMG_NO_READER = 5015;
// Writing into a device or FIFO failed after some bytes went into it.
constexpr int IMG_PARTLY_WRITTEN = 5016;
// The output's folder leaves no room in a path for a temporary's name.
constexpr int IMG_TEMPORARY_TOO_LONG = 5017;
// Another file stood under the temporary file's name when it was to be
// moved into place: nothing was moved.
constexpr int IMG_TEMPORARY_CHANGED = 5018;
// The output is a block device or a socket, which are never written.
constexpr int IMG_NOT_WRITABLE = 5019;
// libpng refused the file: a bad signature, a CRC error in a critical
// chunk, broken compressed data, a file cut short (the batch tool).
constexpr int IMG_PNG_DAMAGED = 5020;
// The PNG's channels have 16 bits, which the batch tool does not narrow.
constexpr int IMG_PNG_16_BIT = 5021;
// An interlaced PNG is read whole, and this one is larger decoded than the
// batch tool holds (INTERLACED_DECODED_BYTES, cli/picture_stream.h).
constexpr int IMG_INTERLACED_TOO_LARGE = 5022;
// The picture's 24-bit BMP would exceed the format's 4 GiB.
constexpr int IMG_TOO_LARGE_FOR_BMP = 5023;
// The PNG's ancillary chunks to copy exceed what the batch tool holds.
constexpr int IMG_PNG_CHUNKS_TOO_LARGE = 5024;
// A test setting stopped the conversion at its cap on the rows read
// (StreamSettings::pixelCap, cli/band_plan.h); never in the tool's own runs.
constexpr int IMG_WORK_CAPPED = 5025;
