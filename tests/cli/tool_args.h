// Small helpers of the process tests that run tonvale-cli (tool_run.h):
// argument lists put together, and folders and paths in the platform's
// own form.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// options followed by more.
inline std::vector<std::string> with(std::vector<std::string> options, const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// folder/name, joined as the system joins them.
inline std::string inFolder(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

// The folder at path, made with any folders above it that are missing.
inline std::string madeFolder(const std::string& path) {
    std::filesystem::create_directories(path);
    return path;
}
