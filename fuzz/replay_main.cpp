// Runs a fuzz target over files and folders of inputs without libFuzzer, so
// that the corpus and every crash fixture are ordinary tests in every build.
// Each input's name is printed before it runs, so that a check that aborts
// leaves the name of its input as the last line of the output.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

static bool replayFile(const fs::path& path) {
    printf("replaying %s\n", path.string().c_str());
    fflush(stdout);  // written out before the input can abort the program
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "cannot read %s\n", path.string().c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

// Hidden files (a folder's .keep) are judged by their own name only, so a
// clone inside a hidden folder still replays everything.
static bool isHidden(const fs::path& path) { return path.filename().string()[0] == '.'; }

int main(int argc, char** argv) {
    int replayed = 0;
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        fs::path root(argv[i]);
        if (fs::is_directory(root, error)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
                if (!entry.is_regular_file() || isHidden(entry.path())) continue;
                if (replayFile(entry.path())) ++replayed; else ++failed;
            }
        } else if (fs::exists(root, error)) {
            if (replayFile(root)) ++replayed; else ++failed;
        } else {
            fprintf(stderr, "no such input: %s\n", argv[i]);
            ++failed;
        }
    }
    printf("replayed %d inputs\n", replayed);
    return failed == 0 && replayed > 0 ? 0 : 1;
}
