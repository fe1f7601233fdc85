// ReplacingFile on real files, natively and under Wine: what it leaves in
// the target's folder while it writes and after, and what it does with a
// file at the target, as its caller's rules say.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/replacing_file.h"
#include "common/result_codes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const WriteRules REPLACE = {true, false};
const WriteRules KEEP = {false, false};
const Bytes NEW = {'n', 'e', 'w'};
const Bytes OLD = {'o', 'l', 'd'};

// The names in folder besides those given: what the writer added.
std::vector<std::string> namesBesides(const std::string& folder, const std::vector<std::string>& known) {
    std::vector<std::string> added;
    for (const std::string& name : namesIn(folder)) {
        bool isKnown = false;
        for (const std::string& k : known) isKnown = isKnown || k == name;
        if (!isKnown) added.push_back(name);
    }
    return added;
}

bool isTemporaryName(const std::string& name) { return std::regex_match(name, std::regex("~tv[0-9a-z]{10}")); }

}  // namespace

// Each row: an old file at the target or none, the rules, whether a file
// appears there after begin, and what commit gives and leaves. While the
// bytes are written the folder holds nothing new but at most one temporary
// of the documented name; afterwards nothing but the target.
TEST(ReplacingFile, TheTargetIsReplacedOrKeptAsTheRulesSay) {
    struct Row {
        const char* what;
        bool oldFile;
        WriteRules rules;
        bool appearsMeanwhile;
        int result;
        Bytes target;
    } rows[] = {
        {"a new target", false, KEEP, false, IMG_OK, NEW},
        {"an old file replaced", true, REPLACE, false, IMG_OK, NEW},
        {"a file that appears is replaced", false, REPLACE, true, IMG_OK, NEW},
        {"a file that appears is kept", false, KEEP, true, IMG_OUTPUT_EXISTS, OLD},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const std::string target = dir.file("out.bmp");
        if (row.oldFile) writeBytes(target, OLD);
        ReplacingFile out;
        ASSERT_EQ(out.begin(target.c_str(), row.rules), IMG_OK);
        ASSERT_TRUE(out.write(NEW.data(), static_cast<uint32_t>(NEW.size())));
        if (row.appearsMeanwhile) writeBytes(target, OLD);
        const std::vector<std::string> added = namesBesides(dir.path(), {"out.bmp"});
        ASSERT_LE(added.size(), 1u);
        if (!added.empty()) {
            EXPECT_TRUE(isTemporaryName(added[0])) << added[0];
        }
        EXPECT_EQ(out.commit(), row.result);
        EXPECT_EQ(readBytes(target), row.target);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.bmp"});
    }
}

// A target whose folder leaves no room in a path for a temporary's name
// beside it is refused before anything is made, whether or not the system
// would need the name: the same paths work everywhere.
TEST(ReplacingFile, AFolderWithoutRoomForATemporaryNameIsRefused) {
    TempDir dir;
    const std::string separator = dir.file("x").substr(dir.path().size(), 1);
    for (const size_t folderBytes : {PATH_BYTES - 1 - TEMPORARY_NAME_BYTES, PATH_BYTES - TEMPORARY_NAME_BYTES}) {
        SCOPED_TRACE(folderBytes);
        // dir, a separator, the folder's name and a separator.
        const std::string folder = dir.file(std::string(folderBytes - dir.path().size() - 2, 'd'));
        fs::create_directory(folder);
        const std::string target = folder + separator + "t";
        ASSERT_EQ(target.size(), folderBytes + 1);
        ReplacingFile out;
        const bool fits = folderBytes + TEMPORARY_NAME_BYTES < PATH_BYTES;
        EXPECT_EQ(out.begin(target.c_str(), KEEP), fits ? IMG_OK : IMG_TEMPORARY_TOO_LONG);
        EXPECT_EQ(out.commit(), fits ? IMG_OK : IMG_FILE_ERROR);
        EXPECT_EQ(fileExists(target), fits);
    }
}

// A writer that makes a file's parts out of order: each part lands at its
// offset, whatever was written before, and the file is as long as its
// furthest part; mixed with plain writes, which go on from the end.
TEST(ReplacingFile, PartsWrittenAtTheirOffsetsMakeTheWholeFile) {
    TempDir dir;
    const std::string target = dir.file("out.bin");
    ReplacingFile out;
    ASSERT_EQ(out.begin(target.c_str(), REPLACE), IMG_OK);
    const Bytes end = {'e', 'n', 'd'}, middle = {'m', 'i', 'd'}, start = {'s', 't', 'a', 'r', 't', '-'};
    EXPECT_TRUE(out.writeAt(9, end.data(), 3));
    EXPECT_TRUE(out.writeAt(6, middle.data(), 3));
    EXPECT_TRUE(out.writeAt(0, start.data(), 6));
    EXPECT_TRUE(out.write(NEW.data(), 3));
    ASSERT_EQ(out.commit(), IMG_OK);
    EXPECT_EQ(readBytes(target), (Bytes{'s', 't', 'a', 'r', 't', '-', 'm', 'i', 'd', 'e', 'n', 'd', 'n', 'e', 'w'}));
}
