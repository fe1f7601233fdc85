/*
 * Gives each test its own folder under the system's temporary directory, and small helpers to
 * write, read and list files there. The folder lives exactly as long as its TempDir object, so
 * paths from file() must not be used after it.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
        // The counter separates folders made by one process; create_directory returns false for a
        // folder that already exists, and the loop then tries the next number.
        fs::path candidate = fs::temp_directory_path() /
                             ("tonvale-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        if (fs::create_directory(candidate)) {
            root = candidate.string();
            return;
        }
    }
}

TempDir::~TempDir() {
    // With an error code remove_all reports a failed removal without throwing, which would end the
    // program from a destructor.
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

std::string TempDir::file(const std::string& name) const { return (fs::path(root) / name).string(); }

void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write test file " + path);
}

Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A path that cannot be opened gives empty Bytes, not an exception.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeSparseFile(const std::string& path, const Bytes& head, uint64_t size) {
    writeBytes(path, head);
    // The added bytes read as zeros; a size below head's length would cut head short.
    fs::resize_file(path, size);
}

bool fileExists(const std::string& path) { return fs::exists(path); }

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}
