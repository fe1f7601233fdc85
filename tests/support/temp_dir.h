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
bool fileExists(const std::string& path);
// The names of every entry in folder (files, folders, hidden ones too), in
// alphabetical order.
std::vector<std::string> folderNames(const std::string& folder);
