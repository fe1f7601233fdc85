// tonvale-cli.exe over folder trees (-r) under Wine, where Windows differs
// from POSIX: backslashes in the paths given and made, the hidden
// attribute, names that meet in any case, "*.BMP" expanded by the C
// runtime, and a Unix link to a folder, which Wine shows as a folder with
// the reparse-point attribute (made by the test's CTest fixture,
// linked_tree.sh, since a Windows program cannot make one under Wine 8.0).
// The order of a tree's files is the one the native tests check: the byte
// order of their paths below the folder, written with '/'.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/bmp_builder.h"
#include "support/contains.h"
#include "support/temp_dir.h"
#include "win/cli_process.h"
#include "win/win_files.h"

namespace {

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool makeFolders(const std::string& path) {
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// A picture at folder\below (with backslashes), its folders made.
void writePicture(const std::string& folder, const std::string& below, int32_t width) {
    const std::string path = folder + "\\" + below;
    ASSERT_TRUE(makeFolders(path.substr(0, path.rfind('\\'))));
    ASSERT_TRUE(writeWin(path, colourfulBmp24(width, 2)));
}

// The C runtime writes each "\n" of the tool's text-mode output as "\r\n".
const char* const EOL = "\r\n";

std::string listLine(const std::string& input, const std::string& output) { return input + " -> " + output + EOL; }

}  // namespace

// A tree given with backslashes: pictures by extension in any case, hidden
// ones (by attribute or by a leading dot) and temporaries skipped, in the
// order the native build takes them; made again under out\NAME.
TEST(CliTreeUnderWine, ATreeGivenWithBackslashesIsTakenInOrderAndMadeAgain) {
    TempDir dir;
    const std::string tree = dir.file("pics");
    const char* const pictures[] = {"a.bmp", "B.BMP", "c.Png", "one.bmp", "oneA.bmp", "one\\d.bmp",
                                    "one\\two\\e.bmp", "hidden.bmp", "veiled\\v.bmp", ".dot.bmp"};
    for (int i = 0; i < 10; ++i) writePicture(tree, pictures[i], i + 1);
    ASSERT_TRUE(writeWin(tree + "\\~tv3k9x0q2m7a", colourfulBmp24(2, 2)));
    ASSERT_TRUE(writeWin(tree + "\\one\\two\\broken.bmp", {'B', 'M', 0, 0}));
    ASSERT_TRUE(SetFileAttributesA((tree + "\\hidden.bmp").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesA((tree + "\\veiled").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY));
    const std::string out = dir.file("out");
    ASSERT_TRUE(CreateDirectoryA(out.c_str(), nullptr));

    const CliRun dry = runCli({"-n", "-r", tree, "-d", out});
    EXPECT_EQ(dry.exitCode, 1u);
    const std::string taken[] = {"B.BMP", "a.bmp", "c.Png", "one.bmp", "one\\d.bmp", "one\\two\\e.bmp", "oneA.bmp"};
    std::string list;
    for (const std::string& below : taken) list += listLine(tree + "\\" + below, out + "\\pics\\" + below);
    EXPECT_EQ(dry.err, "tonvale-cli: " + tree + "\\one\\two\\broken.bmp: damaged or truncated\r\n" + list +
                           "tonvale-cli: 7 files would be written, 1 failed\r\n");
    EXPECT_FALSE(exists(out + "\\pics"));

    const CliRun run = runCli({"-r", tree + "\\one", "-d", out});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.err, "tonvale-cli: " + tree + "\\one\\two\\broken.bmp: damaged or truncated\r\n"
                       "tonvale-cli: 2 files written, 1 failed\r\n");
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"one"});
    EXPECT_EQ(namesIn(out + "\\one"), (std::vector<std::string>{"d.bmp", "two"}));
    EXPECT_EQ(namesIn(out + "\\one\\two"), std::vector<std::string>{"e.bmp"});
}

// Outputs told apart by whole paths in any case, as Windows names files:
// two trees named Pics and pics meet in out\pics, and the second's files
// are refused as the first's outputs; --suffix writes beside the inputs.
TEST(CliTreeUnderWine, OutputsThatMeetInAnyCaseAreRefused) {
    TempDir dir;
    writePicture(dir.file("x"), "Pics\\a.bmp", 2);
    writePicture(dir.file("y"), "pics\\A.BMP", 3);
    writePicture(dir.file("y"), "pics\\b.bmp", 4);
    const std::string out = dir.file("out");
    ASSERT_TRUE(CreateDirectoryA(out.c_str(), nullptr));
    const CliRun run = runCli({"-r", dir.file("x\\Pics"), dir.file("y\\pics"), "-d", out});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.err, "tonvale-cli: " + out + "\\pics\\A.BMP: not written: it is already the output of " +
                           dir.file("x\\Pics\\a.bmp") + "\r\ntonvale-cli: 2 files written, 1 failed\r\n");

    const CliRun beside = runCli({"-r", dir.file("y\\pics"), "-d", dir.file("y"), "--suffix", "_blue"});
    EXPECT_EQ(beside.exitCode, 0u) << beside.err;
    EXPECT_EQ(namesIn(dir.file("y\\pics")), (std::vector<std::string>{"A.BMP", "A_blue.BMP", "b.bmp", "b_blue.bmp"}));
}

// The command prompt leaves "*.BMP" to the program: the C runtime expands
// it (_dowildcard), matching names in any case as Windows does.
TEST(CliTreeUnderWine, WildcardsAreExpandedByTheCRuntimeInAnyCase) {
    TempDir dir;
    for (const char* name : {"a.bmp", "b.Bmp", "c.png"}) ASSERT_TRUE(writeWin(dir.file(name), colourfulBmp24(2, 2)));
    ASSERT_TRUE(CreateDirectoryA(dir.file("out").c_str(), nullptr));
    const CliRun run = runCliTyped("-n *.BMP -d out", dir.path());
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.err, listLine("a.bmp", "out\\a.bmp") + listLine("b.Bmp", "out\\b.Bmp") +
                           "tonvale-cli: 2 files would be written, 0 failed\r\n");
}

// A Unix link to a folder inside the tree is a folder with the
// reparse-point attribute under Wine, and is not entered; a link to a file
// is the file. Seven inputs are one file here, which is opened unshared:
// with as many workers, each of them is still read alone. The links are
// made by the fixture before this program runs; run by hand, without it,
// the test is skipped.
TEST(CliTreeUnderWine, ALinkedFolderIsNotEnteredAndALinkedFileIsTaken) {
    const char* given = std::getenv("TONVALE_TEST_LINKED_TREE");
    if (!given) GTEST_SKIP() << "TONVALE_TEST_LINKED_TREE names no tree made by linked_tree.sh";
    std::string root = given;
    if (!root.empty() && root[0] == '/') root = "Z:" + root;
    for (char& c : root) c = c == '/' ? '\\' : c;
    const std::string tree = root + "\\pics";
    const DWORD linked = GetFileAttributesA((tree + "\\linked").c_str());
    ASSERT_NE(linked, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(linked & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
              DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    writePicture(tree, "one\\d.bmp", 2);
    writePicture(tree, "top.bmp", 3);
    const std::string out = root + "\\out";
    ASSERT_TRUE(makeFolders(out));
    const CliRun run = runCli({"-n", "-j", "8", "-r", tree, "-d", out});
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    std::string list;
    for (int i = 1; i <= 6; ++i) {
        const std::string alias = "alias" + std::to_string(i) + ".bmp";
        list += listLine(tree + "\\" + alias, out + "\\pics\\" + alias);
    }
    EXPECT_EQ(run.err, list + listLine(tree + "\\one\\d.bmp", out + "\\pics\\one\\d.bmp") +
                           listLine(tree + "\\top.bmp", out + "\\pics\\top.bmp") +
                           "tonvale-cli: 8 files would be written, 0 failed\r\n");
}

// The 259-byte limit on Windows too: of two files in one folder of the
// tree, the one whose output would be 260 bytes long fails alone.
TEST(CliTreeUnderWine, AnOutputPathOverTheLimitFailsAlone) {
    TempDir dir;
    const std::string out = dir.file("out");
    ASSERT_TRUE(CreateDirectoryA(out.c_str(), nullptr));
    const size_t room = 259 - (out + "\\pics\\sub\\").size();
    const std::string fits = std::string(room - 4, 'f') + ".bmp";
    const std::string over = std::string(room - 3, 'o') + ".bmp";
    writePicture(dir.file("pics"), "sub\\" + fits, 2);
    writePicture(dir.file("pics"), "sub\\" + over, 3);
    const CliRun run = runCli({"-r", dir.file("pics"), "-d", out});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.err, "tonvale-cli: " + out + "\\pics\\sub\\" + over +
                           ": cannot write: the path is longer than 259 bytes\r\n"
                           "tonvale-cli: 1 file written, 1 failed\r\n");
    EXPECT_EQ(namesIn(out + "\\pics\\sub"), std::vector<std::string>{fits});
}
