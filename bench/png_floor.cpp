// tonvale-png-floor: the floor of tonvale-cli's PNG to PNG conversion, what
// any conversion of a PNG costs before its pixels are touched: libpng
// decodes the file row by row and encodes the same rows again at the batch
// tool's settings (png_floor_codec.h), on one thread, and the output goes
// to the disk as the tool's does, through a temporary file that is flushed
// and then takes the target's place (ReplacingFile), in writes of the
// tool's size. It also writes the benchmark's pictures (photo_scene.h) at
// the same settings.
//
//   tonvale-png-floor IN.png OUT.png
//   tonvale-png-floor --write-picture FILE WIDTH HEIGHT [photo|smooth]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/os.h"
#include "common/replacing_file.h"
#include "common/result_codes.h"
#include "photo_scene.h"
#include "png/png_input.h"
#include "png/png_output.h"
#include "png_floor_codec.h"

namespace {

// The output through a buffer of the tool's size (PNG_WRITE_BUFFER_BYTES),
// into a file that replaces the target once complete.
class FloorOutput {
public:
    bool begin(const char* path) {
        buffer = allocZeroed(PNG_WRITE_BUFFER_BYTES);
        return buffer && out.begin(path, {true, false}) == IMG_OK;
    }
    static int write(void* context, const uint8_t* data, size_t count) {
        FloorOutput* o = static_cast<FloorOutput*>(context);
        while (count > 0) {
            if (o->held == PNG_WRITE_BUFFER_BYTES && !o->send()) return 1;
            const size_t room = PNG_WRITE_BUFFER_BYTES - o->held;
            const size_t step = count < room ? count : room;
            memcpy(o->buffer + o->held, data, step);
            o->held += static_cast<uint32_t>(step);
            data += step;
            count -= step;
        }
        return 0;
    }
    bool commit() { return send() && out.commit() == IMG_OK; }
    // Removes the temporary unless committed. Safe more than once.
    void release() {
        out.abandon();
        freeBlock(buffer);
        buffer = nullptr;
    }

private:
    bool send() {
        if (held > 0 && !out.write(buffer, held)) return false;
        held = 0;
        return true;
    }
    ReplacingFile out;
    uint8_t* buffer = nullptr;
    uint32_t held = 0;
};

struct SceneDraw {
    SceneKind kind;
    uint32_t width, height;
};

void drawRow(void* context, uint32_t y, uint8_t* rgb) {
    const SceneDraw* scene = static_cast<const SceneDraw*>(context);
    drawSceneRow(scene->kind, scene->width, scene->height, y, rgb);
}

int fail(const char* what, const char* path, const char* message) {
    fprintf(stderr, "tonvale-png-floor: %s %s%s%s\n", what, path, message[0] ? ": " : "", message);
    return 1;
}

int writePicture(const char* path, const char* widthText, const char* heightText, const char* kindText) {
    const long width = atol(widthText), height = atol(heightText);
    const bool smooth = kindText && strcmp(kindText, "smooth") == 0;
    if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
        (kindText && !smooth && strcmp(kindText, "photo") != 0)) {
        fprintf(stderr, "tonvale-png-floor: no picture of %s x %s %s\n", widthText, heightText, kindText ? kindText : "");
        return 2;
    }
    SceneDraw scene = {smooth ? SCENE_SMOOTH : SCENE_PHOTO, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    FloorOutput out;
    char message[PNG_FLOOR_MESSAGE_BYTES] = "";
    const bool written = out.begin(path) &&
                         pngFloorWritePicture(scene.width, scene.height, drawRow, &scene, FloorOutput::write, &out,
                                              message) == 0 &&
                         out.commit();
    out.release();
    return written ? 0 : fail("cannot write", path, message);
}

int transcode(const char* inPath, const char* outPath) {
    char message[PNG_FLOOR_MESSAGE_BYTES] = "";
    FILE* in = fopen(inPath, "rb");
    if (!in) return fail("cannot open", inPath, message);
    // Reads of the tool's size (PNG_READ_BUFFER_BYTES).
    setvbuf(in, nullptr, _IOFBF, PNG_READ_BUFFER_BYTES);
    FloorOutput out;
    int result = 0;
    if (!out.begin(outPath)) {
        result = fail("cannot write", outPath, message);
    } else if (pngFloorTranscode(in, FloorOutput::write, &out, message) != 0) {
        result = fail("cannot convert", inPath, message);
    } else if (!out.commit()) {
        result = fail("cannot write", outPath, message);
    }
    out.release();
    fclose(in);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 5 || argc == 6) && strcmp(argv[1], "--write-picture") == 0)
        return writePicture(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
    if (argc == 3 && argv[1][0] != '-') return transcode(argv[1], argv[2]);
    fprintf(stderr,
            "usage: tonvale-png-floor IN.png OUT.png\n"
            "       tonvale-png-floor --write-picture FILE WIDTH HEIGHT [photo|smooth]\n");
    return 2;
}
