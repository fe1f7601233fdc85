// tonvale-cli on bad input and in odd places, as a child process: each row
// names what the tool says (the file and the cause) and checks that nothing
// is lost or left behind. A file held open by another process is a Windows
// matter (POSIX has no unshared opens): the Windows build's tests run that
// row under Wine.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/child_process.h"
#include "support/bmp_builder.h"
#include "support/contains.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

ChildResult cli(const std::vector<std::string>& args) { return runChild(TONVALE_CLI_PATH, args); }

// dir/name with name padded so that the whole path is length bytes.
std::string pathOfLength(const TempDir& dir, size_t length, const std::string& ending) {
    return dir.file(std::string(length - dir.path().size() - 1 - ending.size(), 'n') + ending);
}

const Bytes PICTURE = colourfulBmp24(5, 3);

}  // namespace

// Each row: an input that cannot be read. The tool names it with the cause,
// exits with 1, writes nothing and leaves the input as it was.
TEST(CliOddPlaces, InputsThatCannotBeReadAreNamedWithTheCause) {
    struct Row {
        const char* what;
        const char* name;
        enum { FILE, FOLDER, NOTHING } kind;
        Bytes bytes;
        const char* cause;
    } rows[] = {
        {"an empty file", "empty.bmp", Row::FILE, {}, "not a BMP or PNG file"},
        {"a one-byte file", "one.bmp", Row::FILE, {'B'}, "not a BMP or PNG file"},
        {"a folder", "folder.bmp", Row::FOLDER, {}, "is a folder; -o writes one file"},
        {"a file that vanished after it was named", "gone.bmp", Row::NOTHING, {}, "cannot open"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const std::string input = dir.file(row.name);
        if (row.kind == Row::FILE) writeBytes(input, row.bytes);
        if (row.kind == Row::FOLDER) fs::create_directory(input);
        ChildResult r = cli({"--hue", "30", input, "-o", dir.file("out.bmp")});
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_TRUE(contains(r.err, input + ": " + row.cause)) << r.err;
        EXPECT_FALSE(fileExists(dir.file("out.bmp")));
        if (row.kind == Row::FILE) {
            EXPECT_EQ(readBytes(input), row.bytes);
        }
    }
}

// Each row: an output that cannot be written. The tool names it with the
// cause; a file already there keeps its bytes, and no temporary is left.
TEST(CliOddPlaces, OutputsThatCannotBeWrittenAreNamedAndKeepWhatWasThere) {
    struct Row {
        const char* what;
        std::string output;  // inside the row's folder
        bool readOnly;       // an old file there, read-only
        const char* cause;
    } rows[] = {
        {"a read-only target", "old.bmp", true, "cannot write"},
        {"a target folder that does not exist", "no-such-folder/out.bmp", false, "cannot write"},
    };
    const Bytes old = {'o', 'l', 'd'};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        writeBytes(dir.file("in.bmp"), PICTURE);
        const std::string output = dir.file(row.output);
        if (row.readOnly) {
            writeBytes(output, old);
            fs::permissions(output, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        }
        ChildResult r = cli({"--force", dir.file("in.bmp"), "-o", output});
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_TRUE(contains(r.err, output + ": " + row.cause)) << r.err;
        if (row.readOnly) {
            EXPECT_EQ(readBytes(output), old);
        }
        std::vector<std::string> expected = {"in.bmp"};
        if (row.readOnly) expected.push_back("old.bmp");
        EXPECT_EQ(namesIn(dir.path()), expected);
    }
}

// Each row: a path at the length limit of the program's paths (259 bytes)
// or with names of non-ASCII characters. The picture is written where
// asked, with no message.
TEST(CliOddPlaces, LongAndNonAsciiPathsAreReadAndWritten) {
    TempDir dir;
    const std::string japanese = dir.file(u8"表示");  // display
    fs::create_directory(japanese);
    struct Row {
        const char* what;
        std::string input, output;
    } rows[] = {
        {"paths of exactly 259 bytes", pathOfLength(dir, 259, "-in.bmp"), pathOfLength(dir, 259, "-out.bmp")},
        {"Japanese names", japanese + u8"/表.bmp", japanese + u8"/保存表.bmp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_LE(row.output.size(), 259u);
        writeBytes(row.input, PICTURE);
        ChildResult r = cli({row.input, "-o", row.output});
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Bytes expected = PICTURE;
        putLe32(expected, 2, static_cast<uint32_t>(PICTURE.size() + 4));
        expected.insert(expected.end(), 4, 0);
        EXPECT_EQ(readBytes(row.output), expected);
        EXPECT_EQ(readBytes(row.input), PICTURE);
    }
    // One byte more is refused before anything is read.
    const std::string tooLong = pathOfLength(dir, 260, "-out.bmp");
    ChildResult r = cli({rows[0].input, "-o", tooLong});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_TRUE(contains(r.err, tooLong + ": cannot write: the path is longer than 259 bytes")) << r.err;
    EXPECT_FALSE(fileExists(tooLong));
}
