#include "cli/input_list.h"

#include <algorithm>
#include <cstdint>

#include "cli/cli_platform.h"
#include "cli/output_plan.h"
#include "common/os.h"
#include "common/path_name.h"

namespace {

// The part of path before the separators it ends in. Walks by character,
// so that the second byte of a double-byte character is never taken for
// one. ':' stays: "C:" is a drive, not a name.
std::string withoutEndingSeparators(const std::string& path) {
    size_t contentEnd = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (isLeadByte(static_cast<uint8_t>(path[i])) && i + 1 < path.size()) {
            contentEnd = ++i + 1;
            continue;
        }
        if (path[i] != '/' && path[i] != '\\') contentEnd = i + 1;
    }
    return path.substr(0, contentEnd);
}

std::string lastComponentOf(const std::string& path) {
    const std::string trimmed = withoutEndingSeparators(path);
    const std::string name = trimmed.substr(fileNameStart(trimmed.c_str()));
    return name == "." || name == ".." ? std::string() : name;
}

// A file or an unreadable folder of a tree, by its path below the given
// folder: key with '/' between folders, to be ordered by; below with the
// system's separators.
struct TreeEntry {
    std::string key;
    std::string below;
    bool unreadable;
};

bool byKey(const TreeEntry& a, const TreeEntry& b) { return a.key < b.key; }

// The walk of one given folder's tree. Folders wait in a list rather than
// on the call stack, so that no depth of tree can exhaust it.
class TreeWalk {
public:
    TreeWalk(const std::string& root, const FileIdentity* outputFolder) : root(root), outputFolder(outputFolder) {}

    std::vector<TreeEntry> entries() {
        waiting.push_back({"", "", false});
        while (!waiting.empty()) {
            const TreeEntry folder = waiting.back();
            waiting.pop_back();
            listOne(folder);
        }
        std::sort(found.begin(), found.end(), byKey);
        return found;
    }

private:
    static void take(void* context, const FolderEntry& entry) {
        static_cast<TreeWalk*>(context)->takeEntry(entry);
    }

    void listOne(const TreeEntry& folder) {
        current = &folder;
        const FolderLinks links = folder.below.empty() ? FOLDER_MAY_BE_LINK : FOLDER_NOT_LINK;
        if (!listFolder(pathOf(folder.below).c_str(), links, take, this))
            found.push_back({folder.key, folder.below, true});
    }

    void takeEntry(const FolderEntry& entry) {
        const std::string name = entry.name;
        if (name[0] == '.' || entry.hiddenMark) return;
        const TreeEntry child = {current->key.empty() ? name : current->key + "/" + name,
                                 current->below.empty() ? name : current->below + preferredSeparator() + name,
                                 false};
        switch (entry.kind) {
        case ENTRY_FILE:
            if (hasPictureExtension(name)) found.push_back(child);
            return;
        case ENTRY_FOLDER:
            if (!isOutputFolder(child.below)) waiting.push_back(child);
            return;
        case ENTRY_LINKED_FOLDER: return;
        }
    }

    bool isOutputFolder(const std::string& below) const {
        FileIdentity identity;
        return outputFolder && identifyFile(pathOf(below).c_str(), &identity) && identity == *outputFolder;
    }

    std::string pathOf(const std::string& below) const { return below.empty() ? root : joinPath(root, below); }

    const std::string& root;
    const FileIdentity* outputFolder;
    const TreeEntry* current = nullptr;
    std::vector<TreeEntry> waiting;
    std::vector<TreeEntry> found;
};

}  // namespace

bool hasPictureExtension(const std::string& name) { return hasExtension(name, ".bmp") || hasExtension(name, ".png"); }

std::string ownNameOfFolder(const std::string& folder) {
    const std::string written = lastComponentOf(folder);
    if (!written.empty()) return written;
    const std::string absolute = absolutePath(folder);
    return absolute.empty() ? std::string() : lastComponentOf(absolute);
}

namespace {

PlannedInput refused(const std::string& path, const std::string& cause) { return {path, "", path + ": " + cause}; }

// A folder given with -r, as the files of its tree, each with its output's
// path below -d's folder.
void addTree(const std::string& folder, const FileIdentity* outputFolder, std::vector<PlannedInput>* inputs) {
    const std::string ownName = ownNameOfFolder(folder);
    if (ownName.empty()) {
        inputs->push_back(refused(folder, "is a root folder, which has no name to be made again under -d"));
        return;
    }
    TreeWalk walk(folder, outputFolder);
    for (const TreeEntry& entry : walk.entries()) {
        const std::string path = entry.below.empty() ? folder : joinPath(folder, entry.below);
        if (entry.unreadable)
            inputs->push_back(refused(path, "cannot read the folder"));
        else
            inputs->push_back({path, ownName + preferredSeparator() + entry.below, ""});
    }
}

// Why a folder among the inputs is not taken as one: without -r, and with
// -o, which writes one file.
std::string folderRefusal(const CliOptions& options) {
    if (!options.outputFile.empty()) return "is a folder; -o writes one file: give -r FOLDER -d DIR for its pictures";
    return "is a folder; add -r to convert the pictures in it";
}

}  // namespace

std::vector<PlannedInput> listInputs(const CliOptions& options) {
    FileIdentity outputFolder;
    const bool knownOutputFolder =
        !options.outputDir.empty() && identifyFile(options.outputDir.c_str(), &outputFolder);
    std::vector<PlannedInput> inputs;
    for (const std::string& input : options.inputs) {
        if (!isFolder(input.c_str()))
            inputs.push_back({input, fileNameOf(input), ""});
        else if (!options.recursive || !options.outputFile.empty())
            inputs.push_back(refused(input, folderRefusal(options)));
        else
            addTree(input, knownOutputFolder ? &outputFolder : nullptr, &inputs);
    }
    return inputs;
}
