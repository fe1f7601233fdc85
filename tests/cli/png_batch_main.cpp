// Converts the table's PNG pictures (support/png_kinds.h), and one of
// several pieces (piecesPicture), with
// tonvale-cli as each run of pngBatchRuns() says, so that the outputs of
// two builds can be compared file by file (win/cli_png_same_bytes.sh).
// Usage: tonvale_png_batch OUTPUT [INPUT]
//   The pictures are written into OUTPUT/in, or, with INPUT, taken from
//   there (INPUT/NAME.png each, as another build wrote them); the outputs
//   of each run go into OUTPUT/RUN. Exit status 0 when every run wrote
//   every file, 1 otherwise (with what the tool said).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/png_batch.h"
#include "support/png_kinds.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: tonvale_png_batch OUTPUT [INPUT]\n");
        return 2;
    }
    try {
        const std::string output = argv[1];
        std::vector<std::string> inputs;
        std::vector<PngPicture> pictures = pngKinds();
        pictures.push_back(piecesPicture());
        if (argc == 3) {
            for (const PngPicture& p : pictures) inputs.push_back((fs::path(argv[2]) / (p.name + ".png")).string());
        } else {
            fs::create_directories(fs::path(output) / "in");
            inputs = writePngFiles(pictures, (fs::path(output) / "in").string());
        }
        const std::string failure = runPngBatch(inputs, output);
        if (!failure.empty()) {
            std::fprintf(stderr, "tonvale_png_batch: %s\n", failure.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tonvale_png_batch: %s\n", e.what());
        return 1;
    }
    return 0;
}
