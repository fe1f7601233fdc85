#include "cli/convert_file.h"

#include <atomic>
#include <new>

#include "cli/cli_platform.h"
#include "cli/load_failure.h"
#include "cli/picture_stream.h"
#include "cli/piece_setting.h"
#include "cli/png_failure.h"
#include "cli/write_failure.h"
#include "cli/writer_hold.h"
#include "common/os.h"
#include "common/os_output.h"
#include "common/result_codes.h"

namespace {

const char* const OUT_OF_MEMORY = "out of memory";

const FileOutcome WRITTEN = {true, false, nullptr, nullptr, std::string()};

FileOutcome fixedFailure(const std::string& file, const char* cause, bool outOfMemory) {
    return {false, outOfMemory, file.c_str(), cause, std::string()};
}

// A failure to read the picture, in the words of loadFailureCause, and
// what it left in an output that is a device or FIFO. Those are made in
// memory that may be missing; then the file is out of memory, and its try
// alone says them.
FileOutcome readFailure(const FileJob& job, int code, const PictureStream& picture) {
    if (code == IMG_NO_MEMORY) return fixedFailure(job.input, OUT_OF_MEMORY, true);
    try {
        std::string cause = picture.format == PICTURE_PNG
                                ? pngFailureCause(code, picture.png.facts, picture.png.message())
                                : loadFailureCause(code, picture.head, picture.fileSize);
        if (picture.outputPartlyWritten)
            cause += std::string("; ") + job.output + ": " + writeFailureCause(IMG_PARTLY_WRITTEN);
        return {false, false, job.input.c_str(), nullptr, cause};
    } catch (const std::bad_alloc&) {
        return fixedFailure(job.input, OUT_OF_MEMORY, true);
    }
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

OutputChoice outputChoiceFor(const FileJob& job, const PictureStream& picture) {
    const bool png = job.format == JOB_PNG || (job.format == JOB_LIKE_INPUT && picture.format == PICTURE_PNG);
    return {png ? PICTURE_PNG : PICTURE_BMP, job.pngLevel, job.keepPalette};
}

// The picture a band of rows at a time (picture_stream.h). Conversion
// threads are counted while a picture holds them.
FileOutcome convertOpened(PictureStream& picture, const FileJob& job, const ColourChange& change) {
    ++filesConverting;
    const uint32_t flushStep = flushesBesideWrites() ? FLUSH_STEP_BYTES : 0;
    StreamSettings settings = {STREAM_MEMORY_BYTES, threadsForPicture(), 0, 0, flushStep, holdPathFromEnvironment()};
    settings.pngPieceBytes = pngPieceBytesFromEnvironment();
    const WriteRules rules = {job.replaceExisting, true};
    const int converted =
        picture.convert(job.output.c_str(), rules, change.adjustment, settings, outputChoiceFor(job, picture),
                        change.selection);
    --filesConverting;
    if (converted == IMG_OK) return WRITTEN;
    const char* writeCause = writeFailureCause(converted);
    return writeCause ? fixedFailure(job.output, writeCause, false) : readFailure(job, converted, picture);
}

// The failure of an output whose folder could not be made, said with the
// folder.
FileOutcome folderFailure(const FileJob& job, const std::string& folder, FolderResult result) {
    try {
        std::string cause = "cannot make its folder " + folder;
        if (result == FOLDER_BLOCKED) cause += ": something that is no folder has its name";
        return {false, false, job.output.c_str(), nullptr, cause};
    } catch (const std::bad_alloc&) {
        return fixedFailure(job.output, OUT_OF_MEMORY, true);
    }
}

// Makes the folders of the output's path below -d's folder that are not
// there yet, from the top down. Walks by character, so that the second
// byte of a double-byte character is never taken for a separator.
FileOutcome makeFoldersOf(const FileJob& job) {
    const std::string& output = job.output;
    for (size_t i = job.foldersFrom; i < output.size(); ++i) {
        if (isLeadByte(static_cast<uint8_t>(output[i])) && i + 1 < output.size()) {
            ++i;
            continue;
        }
        if (!isPathSeparator(output[i])) continue;
        try {
            const std::string folder = output.substr(0, i);
            const FolderResult made = makeFolder(folder.c_str());
            if (made == FOLDER_BLOCKED || made == FOLDER_FAILED) return folderFailure(job, folder, made);
        } catch (const std::bad_alloc&) {
            return fixedFailure(job.output, OUT_OF_MEMORY, true);
        }
    }
    return WRITTEN;
}

// An opened picture: checked only (--dry-run), or written once its
// folders are there.
FileOutcome finishOpened(PictureStream& picture, const FileJob& job, const ColourChange& change) {
    if (job.checkOnly) return WRITTEN;
    if (job.foldersFrom != std::string::npos) {
        const FileOutcome folders = makeFoldersOf(job);
        if (!folders.ok) return folders;
    }
    return convertOpened(picture, job, change);
}

}  // namespace

const char* causeOf(const FileOutcome& outcome) {
    return outcome.fixedCause ? outcome.fixedCause : outcome.madeCause.c_str();
}

FileOutcome convertFile(const FileJob& job, const ColourChange& change) {
    PictureStream picture;
    const int opened = picture.open(job.input.c_str());
    FileOutcome outcome = opened == IMG_OK
                              ? finishOpened(picture, job, change)
                              : readFailure(job, opened, picture);
    picture.release();
    return outcome;
}
