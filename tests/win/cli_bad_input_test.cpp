// tonvale-cli.exe, the Windows batch tool, run as a child process on bad
// input and in odd places that only Windows has: files held open without
// sharing, read-only attributes, code page 932 names whose second byte is a
// backslash, a picture too large for a 32-bit process, and the command-line
// forms that mingw-w64's getopt_long reads.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/bmp_builder.h"
#include "support/contains.h"
#include "support/temp_dir.h"
#include "win/cli_process.h"
#include "win/locking_process.h"
#include "win/win_files.h"

namespace {

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

const Bytes PICTURE = colourfulBmp24(5, 3);

}  // namespace

// Each row: an input or output that another process or the file's
// attributes keep from the tool. It names the file and the cause, exits
// with 1, and the file keeps its bytes.
TEST(CliUnderWine, FilesKeptFromTheToolAreNamedAndKeepTheirBytes) {
    struct Row {
        const char* what;
        bool lockInput, lockOutput, readOnlyOutput;
        const char* cause;
    } rows[] = {
        {"an input held open without sharing", true, false, false, "in.bmp: cannot open"},
        {"a target held open without sharing", false, true, false, "old.bmp: cannot write"},
        {"a read-only target", false, false, true, "old.bmp: cannot write"},
    };
    const Bytes old = {'o', 'l', 'd'};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const std::string input = dir.file("in.bmp"), output = dir.file("old.bmp");
        ASSERT_TRUE(writeWin(input, PICTURE));
        ASSERT_TRUE(writeWin(output, old));
        if (row.readOnlyOutput) SetFileAttributesA(output.c_str(), FILE_ATTRIBUTE_READONLY);
        CliRun run;
        {
            LockingProcess* holder = nullptr;
            if (row.lockInput || row.lockOutput) holder = new LockingProcess(row.lockInput ? input : output);
            if (holder) {
                EXPECT_TRUE(holder->holding());
            }
            run = runCli({"--force", "--hue", "30", input, "-o", output});
            delete holder;
        }
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1u);
        EXPECT_TRUE(contains(run.err, row.cause)) << run.err;
        EXPECT_EQ(readWin(output), old);
        EXPECT_EQ(readWin(input), PICTURE);
        SetFileAttributesA(output.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// Headers that claim rows too large: an RLE8 stream and hollow rows whose
// sizes wrap 32-bit arithmetic (178956971 pixels of 24-bit row are 4 bytes
// in it), and an RLE8 stream wider than the tool streams. Each is refused
// with its cause, and the old output keeps its bytes.
TEST(CliUnderWine, RowsTooLargeAreRefusedWithTheirCause) {
    TempDir dir;
    const std::string input = dir.file("in.bmp"), output = dir.file("old.bmp");
    const Bytes old = {'o', 'l', 'd'};
    struct Row {
        const char* what;
        int32_t width, height;
        uint16_t bits;
        bool rle8;
        const char* cause;
    } rows[] = {
        {"an RLE8 stream whose row wraps", 178956971, 1, 8, true, "in.bmp: damaged or truncated"},
        {"8-bit rows whose image row wraps", 178956971, 1, 8, false, "in.bmp: damaged or truncated"},
        {"a wider RLE8 stream than streamed", 100000000, 8, 8, true, "in.bmp: too wide: 100000000 pixels"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Bytes head = claimingHead(row.width, row.height, row.bits, 1);
        const Bytes palette(1024, 0);
        ASSERT_TRUE(row.rle8 ? writeWin(input, head) : writeHollowBmp(input, row.width, row.height, row.bits, palette));
        ASSERT_TRUE(writeWin(output, old));
        CliRun run = runCli({"--force", "--hue", "30", input, "-o", output});
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1u);
        EXPECT_TRUE(contains(run.err, row.cause)) << run.err;
        EXPECT_EQ(readWin(output), old);
    }
    DeleteFileA(input.c_str());
    DeleteFileA(output.c_str());
}

// 表示\表.bmp into the folder 出力: the output is named after the whole
// file name 表.bmp, although its second byte 0x5C is a backslash.
TEST(CliUnderWine, DoubleByteNamesKeepTheirSecondBytes) {
    TempDir dir;
    const std::string omote = "\x95\x5c";                          // 表
    const std::string folder = dir.path() + "\\" + omote + "\x8e\xa6";  // 表示
    const std::string outFolder = dir.path() + "\\\x8f\x6f\x97\xcd";  // 出力
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(outFolder.c_str(), nullptr));
    const std::string input = folder + "\\" + omote + ".bmp";
    ASSERT_TRUE(writeWin(input, PICTURE));
    CliRun run = runCli({input, "-d", outFolder});
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(readWin(outFolder + "\\" + omote + ".bmp"), savedForm(PICTURE));
    DeleteFileA((outFolder + "\\" + omote + ".bmp").c_str());
    DeleteFileA(input.c_str());
    RemoveDirectoryA(folder.c_str());
    RemoveDirectoryA(outFolder.c_str());
}

// -d into a folder whose name ends in 表, whose second byte 0x5C is a
// backslash: the output goes inside it, joined with a separator of its own.
TEST(CliUnderWine, AFolderEndingInADoubleByteCharacterTakesItsOutputs) {
    TempDir dir;
    const std::string omote = "\x95\x5c";                                  // 表
    const std::string outFolder = dir.path() + "\\\x8f\x6f" + omote;  // 出表
    const std::string input = dir.path() + "\\in.bmp";
    ASSERT_TRUE(CreateDirectoryA(outFolder.c_str(), nullptr));
    ASSERT_TRUE(writeWin(input, PICTURE));
    CliRun run = runCli({input, "-d", outFolder});
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(readWin(outFolder + "\\in.bmp"), savedForm(PICTURE));
    DeleteFileA((outFolder + "\\in.bmp").c_str());
    DeleteFileA((outFolder + "in.bmp").c_str());
    DeleteFileA(input.c_str());
    RemoveDirectoryA(outFolder.c_str());
}

// Each row: a command line in the forms of GNU tools, run with
// POSIXLY_CORRECT set (which must change nothing), with its exit code and
// what the tool says; old.bmp is replaced only where the row says.
TEST(CliUnderWine, GnuFormsOfTheOptionsAsOnLinux) {
    TempDir dir;
    const std::string input = dir.file("in.bmp"), output = dir.file("old.bmp");
    const Bytes old = {'o', 'l', 'd'};
    struct Row {
        std::vector<std::string> args;
        DWORD exitCode;
        const char* said;  // once in the output; empty for nothing at all
        bool replaced;
    } rows[] = {
        {{input, "-fo", output, "-j1"}, 0, "", true},
        {{"--fo", "-j2", input, "--out=" + output}, 0, "", true},
        {{input, "-o", output, "--", "-f"}, 2, "-o writes one file", false},
        {{"--v", "5", input, "-o", output}, 2, "ambiguous option --v (could be --value or --version)", false},
        {{input, "-d", dir.file("missing")}, 1, "missing: no such folder", false},
    };
    ASSERT_TRUE(writeWin(input, PICTURE));
    SetEnvironmentVariableA("POSIXLY_CORRECT", "1");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.said);
        ASSERT_TRUE(writeWin(output, old));
        CliRun run = runCli(row.args);
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, row.exitCode);
        if (*row.said) {
            EXPECT_EQ(occurrences(run.err, row.said), 1u) << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
        EXPECT_EQ(readWin(output), row.replaced ? savedForm(PICTURE) : old);
    }
    SetEnvironmentVariableA("POSIXLY_CORRECT", nullptr);
    EXPECT_FALSE(exists(dir.file("missing")));
    DeleteFileA(output.c_str());
}
