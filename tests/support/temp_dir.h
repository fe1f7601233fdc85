// A fresh folder for one test, removed with everything in it at the end.
#pragma once

#include <string>
#include <vector>

#include "support/bmp_builder.h"

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The path of name inside the folder, in the platform's own form.
    std::string file(const std::string& name) const;
    const std::string& path() const { return root; }

private:
    std::string root;
};

void writeBytes(const std::string& path, const Bytes& bytes);
Bytes readBytes(const std::string& path);
// head, then a hole up to size bytes: a file that claims gigabytes takes
// next to nothing on the disk.
void writeSparseFile(const std::string& path, const Bytes& head, uint64_t size);
bool fileExists(const std::string& path);
// The names of the entries of folder, sorted.
std::vector<std::string> namesIn(const std::string& folder);
