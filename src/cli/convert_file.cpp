#include "cli/convert_file.h"

#include <atomic>

#include "cli/cli_platform.h"
#include "cli/load_failure.h"
#include "cli/picture_stream.h"
#include "common/result_codes.h"

namespace {

FileOutcome failure(const std::string& path, const std::string& cause, bool outOfMemory) {
    return {false, outOfMemory, path + ": " + cause};
}

// Files being converted at this moment, across the batch's workers: the
// processors are shared among them.
std::atomic<unsigned> filesConverting{0};

// The processors' share of this file, at least one thread; the band plan
// takes no more than there are bands.
unsigned threadsForPicture() {
    const unsigned files = filesConverting.load();
    const unsigned threads = processorsForThisProcess() / (files > 0 ? files : 1);
    return threads > 0 ? threads : 1;
}

// The picture a band of rows at a time (picture_stream.h). Conversion
// threads are counted while a picture holds them.
FileOutcome convertOpened(PictureStream& picture, const FileJob& job, const Adjustment& adjustment) {
    ++filesConverting;
    const uint32_t flushStep = flushesBesideWrites() ? FLUSH_STEP_BYTES : 0;
    const StreamSettings settings = {STREAM_MEMORY_BYTES, threadsForPicture(), 0, 0, flushStep};
    const int converted = picture.convert(job.output.c_str(), adjustment, settings);
    --filesConverting;
    switch (converted) {
    case IMG_OK: return {true, false, ""};
    case IMG_FILE_ERROR: return failure(job.output, "cannot write", false);
    default: return failure(job.input, loadFailureCause(converted, picture.head, picture.fileSize), converted == IMG_NO_MEMORY);
    }
}

}  // namespace

FileOutcome convertFile(const FileJob& job, const Adjustment& adjustment) {
    PictureStream picture;
    const int opened = picture.open(job.input.c_str());
    FileOutcome outcome = opened == IMG_OK
                              ? convertOpened(picture, job, adjustment)
                              : failure(job.input, loadFailureCause(opened, picture.head, picture.fileSize), false);
    picture.release();
    return outcome;
}
