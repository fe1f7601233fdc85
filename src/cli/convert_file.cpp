#include "cli/convert_file.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/load_failure.h"
#include "colour/hsv_shift.h"
#include "colour/rgb_shift.h"
#include "common/result_codes.h"
#include "image/dib_image.h"

namespace {

FileOutcome failure(const std::string& path, const std::string& cause, bool outOfMemory) {
    return {false, outOfMemory, path + ": " + cause};
}

// Files being converted at this moment, across the batch's workers: the
// processors are shared among them.
std::atomic<unsigned> filesConverting{0};

// At least one thread, and no more than one per processor share or one per
// band of rows worth starting a thread for.
unsigned threadsForPicture(int32_t height) {
    const unsigned processors = std::thread::hardware_concurrency();
    const unsigned files = filesConverting.load();
    unsigned threads = processors / (files > 0 ? files : 1);
    const unsigned bands = static_cast<unsigned>(height / 64);
    if (threads > bands) threads = bands;
    return threads > 0 ? threads : 1;
}

struct RowBand {
    uint8_t* pixels;
    uint32_t stride;
    int32_t width;
    int32_t firstRow;
    int32_t endRow;
    HsvShift shift;
};

// Each pixel through the whole adjustment on its own (rgb_shift.h): the
// bytes HsvBuffer's build, adjust and writeTo give, row padding untouched.
void adjustBand(const RowBand& band) {
    for (int32_t r = band.firstRow; r < band.endRow; ++r)
        shiftRgbRow(band.pixels + static_cast<size_t>(r) * band.stride,
                    static_cast<uint32_t>(band.width), band.shift);
}

// The picture in bands of rows, one per thread; pixels are independent of
// one another, so the bands may run in any order. When the system gives
// fewer threads, this one takes the bands left over.
void adjustPixels(DibImage& image, const Adjustment& adjustment) {
    const unsigned threads = threadsForPicture(image.height);
    std::vector<RowBand> bands;
    for (unsigned i = 0; i < threads; ++i) {
        const int32_t first = static_cast<int32_t>(static_cast<int64_t>(image.height) * i / threads);
        const int32_t end = static_cast<int32_t>(static_cast<int64_t>(image.height) * (i + 1) / threads);
        bands.push_back({image.pixels, dibStride(image.width, 24), image.width, first, end,
                         makeHsvShift(adjustment.hue, adjustment.saturation, adjustment.value)});
    }
    std::vector<std::thread> helpers;
    size_t started = 1;
    for (; started < bands.size(); ++started) {
        try {
            helpers.emplace_back(adjustBand, bands[started]);
        } catch (const std::system_error&) {
            break;
        }
    }
    adjustBand(bands[0]);
    for (size_t i = started; i < bands.size(); ++i) adjustBand(bands[i]);
    for (std::thread& helper : helpers) helper.join();
}

FileOutcome convertLoaded(DibImage& image, const FileJob& job, const Adjustment& adjustment) {
    if (adjustment.on) {
        ++filesConverting;
        adjustPixels(image, adjustment);
        --filesConverting;
    }
    if (image.save(job.output.c_str()) != IMG_OK) return failure(job.output, "cannot write", false);
    return {true, false, ""};
}

}  // namespace

FileOutcome convertFile(const FileJob& job, const Adjustment& adjustment) {
    DibImage image;
    const int loaded = image.load(job.input.c_str());
    FileOutcome outcome = loaded == IMG_OK
                              ? convertLoaded(image, job, adjustment)
                              : failure(job.input, loadFailureCause(loaded, image.fileBytes, image.fileByteCount),
                                        loaded == IMG_NO_MEMORY);
    image.release();
    return outcome;
}
