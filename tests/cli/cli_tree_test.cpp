// tonvale-cli over folder trees (-r), with --suffix, --dry-run, --quiet and
// the line of totals that ends a batch, as a child process on real files.
// One tree of three levels serves most tests: pictures under mixed-case
// extensions, names that are skipped (hidden, a temporary's, no picture
// extension), a hidden folder, a link to a folder (not entered) and one to
// a file (taken), and a file that fails.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/child_process.h"
#include "cli/totals_line.h"
#include "support/bmp_builder.h"
#include "support/contains.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string CLI_PATH = TONVALE_CLI_PATH;

ChildResult cli(const std::vector<std::string>& args, const ChildLimits& limits = ChildLimits()) {
    ChildLimits bounded = limits;
    bounded.timeoutSeconds = 60;
    return runChild(CLI_PATH, args, bounded);
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

const char* const BROKEN = "one/two/broken.bmp";

// The pictures of the tree, each a picture of its own size, by their path
// below the tree's folder.
struct TreePicture {
    const char* below;
    int width, height;
};
const TreePicture PICTURES[] = {
    {"a.bmp", 3, 2}, {"B.BMP", 4, 2}, {"c.Png", 2, 5}, {"one.bmp", 5, 1},
    {"oneA.bmp", 1, 3}, {"one/d.bmp", 2, 2}, {"one/two/e.bmp", 6, 3},
};

// What -r takes from the tree, in the order the tool takes it: the byte
// order of the paths below the folder with '/' between folders ("one.bmp"
// before "one/d.bmp", which comes before "oneA.bmp"), the linked file
// among them.
const std::vector<std::string> TAKEN = {
    "B.BMP", "a.bmp", "alias.bmp", "c.Png", "one.bmp", "one/d.bmp", BROKEN, "one/two/e.bmp", "oneA.bmp",
};

std::string inFolder(const std::string& folder, const std::string& below) { return folder + "/" + below; }

// The tree in folder: PICTURES, the broken file, and what -r must not take.
void makeTree(const std::string& folder) {
    fs::create_directories(inFolder(folder, "one/two"));
    fs::create_directories(inFolder(folder, ".secret"));
    for (const TreePicture& picture : PICTURES)
        writeBytes(inFolder(folder, picture.below), colourfulBmp24(picture.width, picture.height));
    writeBytes(inFolder(folder, BROKEN), {'B', 'M', 0, 0});
    for (const char* skipped : {".hidden.bmp", ".secret/f.bmp", "~tv3k9x0q2m7a", "notes.txt", "a.bmp.txt", "bmp"})
        writeBytes(inFolder(folder, skipped), colourfulBmp24(2, 2));
    fs::create_directory_symlink("one", inFolder(folder, "linked"));
    fs::create_symlink("one/d.bmp", inFolder(folder, "alias.bmp"));
}

// What the tool writes for input converted alone with --hue 30.
Bytes convertedAlone(const std::string& input) {
    TempDir dir;
    const ChildResult r = cli({"--hue", "30", input, "-o", dir.file("alone.bmp")});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    return readBytes(dir.file("alone.bmp"));
}

// Every entry below folder, by its path below it, with what it is: a
// file's size and time of change, a folder, a link's target. Links are
// not followed.
std::map<std::string, std::string> listingOf(const std::string& folder) {
    std::map<std::string, std::string> listing;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string below = fs::relative(it->path(), folder).string();
        struct stat info;
        lstat(it->path().c_str(), &info);
        if (S_ISLNK(info.st_mode))
            listing[below] = "link to " + fs::read_symlink(it->path()).string();
        else if (S_ISDIR(info.st_mode))
            listing[below] = "folder";
        else
            listing[below] = std::to_string(info.st_size) + " bytes, changed " +
                             std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    }
    return listing;
}

// The files below folder, by their paths below it.
std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : listingOf(folder))
        if (entry.second != "folder") files.push_back(entry.first);
    return files;
}

std::vector<std::string> prefixed(const std::string& prefix, const std::vector<std::string>& names) {
    std::vector<std::string> all;
    for (const std::string& name : names) all.push_back(prefix + name);
    return all;
}

std::vector<std::string> without(std::vector<std::string> names, const std::string& left) {
    names.erase(std::remove(names.begin(), names.end(), left), names.end());
    return names;
}

std::string brokenLine(const std::string& tree) {
    return "tonvale-cli: " + inFolder(tree, BROKEN) + ": damaged or truncated\n";
}

}  // namespace

// The tree is made again under out/pics: every picture taken, in its
// folder, with the bytes the tool writes for it alone; what is skipped is
// not there; the broken file fails alone, and the totals end the run.
TEST(CliTree, ATreeOfThreeLevelsIsMadeAgainUnderTheFoldersOwnName) {
    TempDir dir;
    const std::string tree = dir.file("pics");
    makeTree(tree);
    const std::map<std::string, std::string> before = listingOf(tree);
    const ChildResult r = cli({"--hue", "30", "-r", tree, "-d", dir.file("out")});
    // -d's folder must exist; then the run goes.
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "tonvale-cli: " + dir.file("out") + ": no such folder\n");
    fs::create_directory(dir.file("out"));

    const ChildResult run = cli({"--hue", "30", "-r", tree, "-d", dir.file("out")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, brokenLine(tree) + "tonvale-cli: 8 files written, 1 failed\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(filesBelow(dir.file("out")), prefixed("pics/", without(TAKEN, BROKEN)));
    for (const std::string& below : without(TAKEN, BROKEN))
        EXPECT_TRUE(readBytes(inFolder(dir.file("out/pics"), below)) == convertedAlone(inFolder(tree, below)))
            << below;
    EXPECT_EQ(listingOf(tree), before);
}

// --dry-run opens every input and lists the outputs in the order taken,
// and leaves every file and folder as it was: no output, no folder, no
// temporary. Its exit status is the checks': 1 with the broken file, 0
// without it.
TEST(CliTree, ADryRunListsEachOutputAndWritesNothing) {
    TempDir dir;
    const std::string tree = dir.file("pics");
    makeTree(tree);
    fs::create_directory(dir.file("out"));
    const std::string out = dir.file("out");
    std::string list;
    for (const std::string& below : without(TAKEN, BROKEN))
        list += inFolder(tree, below) + " -> " + inFolder(out, "pics/" + below) + "\n";

    struct Row {
        std::vector<std::string> options;
        std::string err;
    } rows[] = {
        {{"-n"}, brokenLine(tree) + "tonvale-cli: 8 files would be written, 1 failed\n"},
        {{"--dry-run", "--hue", "30", "--suffix", "_x"}, ""},
        {{"-nq"}, brokenLine(tree)},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.options[0]);
        const std::map<std::string, std::string> before = listingOf(dir.path());
        const ChildResult r = cli(with(row.options, {"-r", tree, "-d", out}));
        EXPECT_EQ(r.exitStatus, 1);
        if (row.err.empty()) {
            std::string suffixed;
            for (const std::string& below : without(TAKEN, BROKEN)) {
                const size_t dot = below.rfind('.');
                suffixed += inFolder(tree, below) + " -> " +
                            inFolder(out, "pics/" + below.substr(0, dot) + "_x" + below.substr(dot)) + "\n";
            }
            EXPECT_EQ(r.out, suffixed);
            EXPECT_EQ(r.err, brokenLine(tree) + "tonvale-cli: 8 files would be written, 1 failed\n");
        } else {
            EXPECT_EQ(r.out, list);
            EXPECT_EQ(r.err, row.err);
        }
        EXPECT_EQ(listingOf(dir.path()), before);
    }

    fs::remove(inFolder(tree, BROKEN));
    const ChildResult clean = cli({"-n", "-r", tree, "-d", out});
    EXPECT_EQ(clean.exitStatus, 0) << clean.err;
    EXPECT_EQ(clean.err, "tonvale-cli: 8 files would be written, 0 failed\n");
    EXPECT_TRUE(fs::is_empty(out));
}

// The refusals a real run makes are made in a dry run too, on standard
// error, and their outputs are not listed.
TEST(CliTree, ADryRunRefusesWhatTheRunWouldRefuse) {
    TempDir dir;
    writeBytes(dir.file("a.bmp"), colourfulBmp24(2, 2));
    writeBytes(dir.file("b.bmp"), colourfulBmp24(2, 3));
    fs::create_directory(dir.file("out"));
    writeBytes(dir.file("out/a.bmp"), {'o', 'l', 'd'});
    const ChildResult r = cli({"-n", dir.file("a.bmp"), dir.file("b.bmp"), dir.file("missing.bmp"), "-d", dir.file("out")});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, dir.file("b.bmp") + " -> " + dir.file("out/b.bmp") + "\n");
    EXPECT_TRUE(contains(r.err, "tonvale-cli: " + dir.file("out/a.bmp") + ": already exists (use --force to replace it)\n"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "tonvale-cli: " + dir.file("missing.bmp") + ": cannot open")) << r.err;
    EXPECT_TRUE(contains(r.err, "\ntonvale-cli: 1 file would be written, 2 failed\n")) << r.err;
    EXPECT_EQ(readBytes(dir.file("out/a.bmp")), Bytes({'o', 'l', 'd'}));
    EXPECT_FALSE(fileExists(dir.file("out/b.bmp")));
}

// -d inside the tree: its folder is not taken as part of the tree, so a
// second run takes the same files as the first, not the first's outputs.
TEST(CliTree, ASecondRunDoesNotTakeTheFirstRunsOutputs) {
    TempDir dir;
    const std::string tree = dir.file("pics");
    makeTree(tree);
    fs::remove(inFolder(tree, BROKEN));
    const std::string out = inFolder(tree, "one/out");
    fs::create_directory(out);
    const ChildResult first = cli({"-r", tree, "-d", out});
    EXPECT_EQ(first.exitStatus, 0) << first.err;
    const std::vector<std::string> written = filesBelow(out);
    EXPECT_EQ(written.size(), 8u);
    const ChildResult second = cli({"-f", "-r", tree, "-d", out});
    EXPECT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_EQ(second.err, "tonvale-cli: 8 files written, 0 failed\n");
    EXPECT_EQ(filesBelow(out), written);
}

// The name each given folder is made again under, and the folders that
// have none: a root folder is refused; a folder given as a link is taken
// under the link's name.
TEST(CliTree, EachGivenFolderIsMadeAgainUnderItsOwnName) {
    TempDir dir;
    const std::string hidden = dir.file(".hidden folder");
    fs::create_directories(inFolder(hidden, "sub"));
    writeBytes(inFolder(hidden, "sub/p.bmp"), colourfulBmp24(2, 2));
    fs::create_directory_symlink(hidden, dir.file("link"));
    fs::create_directory(dir.file("out"));
    struct Row {
        std::string given;
        std::string written;  // below out; empty when refused
    } rows[] = {
        {hidden, ".hidden folder/sub/p.bmp"},
        {hidden + "//", ".hidden folder/sub/p.bmp"},
        {hidden + "/.", ".hidden folder/sub/p.bmp"},
        {hidden + "/sub/..", ".hidden folder/sub/p.bmp"},
        {inFolder(hidden, "sub"), "sub/p.bmp"},
        {dir.file("link"), "link/sub/p.bmp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        const ChildResult r = cli({"-r", row.given, "-d", dir.file("out")});
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(filesBelow(dir.file("out")), std::vector<std::string>{row.written});
        fs::remove_all(dir.file("out"));
        fs::create_directory(dir.file("out"));
    }
    const ChildResult root = cli({"-n", "-r", "/", "-d", dir.file("out")});
    EXPECT_EQ(root.exitStatus, 1);
    EXPECT_EQ(root.err, "tonvale-cli: /: is a root folder, which has no name to be made again under -d\n");
}

// Folders among the inputs: refused without -r and with -o, each beside
// the files that are written.
TEST(CliTree, AFolderIsTakenOnlyWithRAndD) {
    TempDir dir;
    fs::create_directory(dir.file("pics"));
    writeBytes(dir.file("pics/p.bmp"), colourfulBmp24(2, 2));
    writeBytes(dir.file("q.bmp"), colourfulBmp24(3, 2));
    fs::create_directory(dir.file("out"));
    const std::string folder = dir.file("pics");
    struct Row {
        std::vector<std::string> args;
        int exitStatus;
        std::string err;
        std::vector<std::string> written;
    } rows[] = {
        {{folder, dir.file("q.bmp"), "-d", dir.file("out")}, 1,
         "tonvale-cli: " + folder + ": is a folder; add -r to convert the pictures in it\n"
         "tonvale-cli: 1 file written, 1 failed\n",
         {"q.bmp"}},
        {{"-r", folder, "-o", dir.file("out/x.bmp")}, 1,
         "tonvale-cli: " + folder + ": is a folder; -o writes one file: give -r FOLDER -d DIR for its pictures\n",
         {}},
        {{"-r", dir.file("q.bmp"), "-o", dir.file("out/x.bmp")}, 0, "", {"x.bmp"}},
        {{"-r", folder, dir.file("q.bmp"), "-d", dir.file("out")}, 0, "tonvale-cli: 2 files written, 0 failed\n",
         {"pics/p.bmp", "q.bmp"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[0] + " " + row.args[1]);
        const ChildResult r = cli(row.args);
        EXPECT_EQ(r.exitStatus, row.exitStatus);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(filesBelow(dir.file("out")), row.written);
        fs::remove_all(dir.file("out"));
        fs::create_directory(dir.file("out"));
    }
}

// Outputs are told apart by their whole paths: files of one name in two
// folders of a tree are both written; two trees of one name meet in one
// folder, and the second's files are refused as the first's outputs.
TEST(CliTree, OutputsAreToldApartByTheirWholePaths) {
    TempDir dir;
    for (const char* below : {"x/pics/a.bmp", "x/pics/sub/a.bmp", "y/pics/a.bmp", "y/pics/b.bmp"}) {
        fs::create_directories(fs::path(dir.file(below)).parent_path());
        writeBytes(dir.file(below), colourfulBmp24(2, 2));
    }
    fs::create_directory(dir.file("out"));
    const ChildResult r = cli({"-r", dir.file("x/pics"), dir.file("y/pics"), "-d", dir.file("out")});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "tonvale-cli: " + dir.file("out/pics/a.bmp") + ": not written: it is already the output of " +
                         dir.file("x/pics/a.bmp") + "\ntonvale-cli: 3 files written, 1 failed\n");
    EXPECT_EQ(filesBelow(dir.file("out")), (std::vector<std::string>{"pics/a.bmp", "pics/b.bmp", "pics/sub/a.bmp"}));
}

// An output path over 259 bytes fails that file alone; the others are
// written, their folders made.
TEST(CliTree, AnOutputPathOverTheLimitFailsAlone) {
    TempDir dir;
    fs::create_directories(dir.file("pics/sub"));
    const std::string out = dir.file("out");
    fs::create_directory(out);
    // out/pics/sub/NAME of exactly 259 bytes, and one byte more.
    const size_t room = 259 - (out + "/pics/sub/").size();
    const std::string fits = std::string(room - 4, 'f') + ".bmp";
    const std::string over = std::string(room - 3, 'o') + ".bmp";
    writeBytes(dir.file("pics/sub/" + fits), colourfulBmp24(2, 2));
    writeBytes(dir.file("pics/sub/" + over), colourfulBmp24(2, 2));
    writeBytes(dir.file("pics/a.bmp"), colourfulBmp24(2, 2));
    const ChildResult r = cli({"-r", dir.file("pics"), "-d", out});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "tonvale-cli: " + out + "/pics/sub/" + over + ": cannot write: the path is longer than 259 bytes\n"
                     "tonvale-cli: 2 files written, 1 failed\n");
    EXPECT_EQ(filesBelow(out), (std::vector<std::string>{"pics/a.bmp", "pics/sub/" + fits}));
}

// A folder that cannot be made fails each file that would go into it, with
// the folder named; the rest of the batch is written.
TEST(CliTree, AFolderThatCannotBeMadeFailsItsFiles) {
    TempDir dir;
    fs::create_directories(dir.file("pics/sub"));
    writeBytes(dir.file("pics/sub/a.bmp"), colourfulBmp24(2, 2));
    writeBytes(dir.file("pics/b.bmp"), colourfulBmp24(2, 2));
    fs::create_directories(dir.file("out/pics"));
    writeBytes(dir.file("out/pics/sub"), {'f', 'i', 'l', 'e'});
    const ChildResult r = cli({"-r", dir.file("pics"), "-d", dir.file("out")});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "tonvale-cli: " + dir.file("out/pics/sub/a.bmp") + ": cannot make its folder " +
                         dir.file("out/pics/sub") + ": something that is no folder has its name\n"
                         "tonvale-cli: 1 file written, 1 failed\n");
    EXPECT_EQ(filesBelow(dir.file("out")), (std::vector<std::string>{"pics/b.bmp", "pics/sub"}));
}

// A folder of the tree that cannot be read is refused with its cause; the
// rest of the tree is written. Run as another user, since root reads any
// folder.
TEST(CliTree, AFolderThatCannotBeReadIsNamed) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    fs::create_directories(dir.file("pics/locked"));
    writeBytes(dir.file("pics/locked/a.bmp"), colourfulBmp24(2, 2));
    writeBytes(dir.file("pics/b.bmp"), colourfulBmp24(2, 2));
    chmod(dir.file("pics/b.bmp").c_str(), 0644);
    chmod(dir.file("pics").c_str(), 0755);
    chmod(dir.file("pics/locked").c_str(), 0);
    fs::create_directory(dir.file("out"));
    chmod(dir.file("out").c_str(), 0777);
    // The tool as the other user runs it: a copy where that user may reach
    // it, as the build tree may lie in a folder only its owner may enter.
    const std::string reachableCli = dir.file("tonvale-cli");
    fs::copy_file(CLI_PATH, reachableCli);
    fs::permissions(reachableCli, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    ChildLimits limits;
    if (geteuid() == 0) limits.userId = limits.groupId = 65534;
    const ChildResult r = runChild(reachableCli, {"-r", dir.file("pics"), "-d", dir.file("out")}, limits);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "tonvale-cli: " + dir.file("pics/locked") + ": cannot read the folder\n"
                     "tonvale-cli: 1 file written, 1 failed\n");
    EXPECT_EQ(filesBelow(dir.file("out")), std::vector<std::string>{"pics/b.bmp"});
    chmod(dir.file("pics/locked").c_str(), 0755);
}

// --suffix writes outputs beside their inputs, which are never written
// over: without it every file of the tree is refused as an input.
TEST(CliTree, SuffixedOutputsGoBesideTheirInputs) {
    TempDir dir;
    const std::string tree = dir.file("pics");
    fs::create_directories(inFolder(tree, "sub"));
    const Bytes picture = colourfulBmp24(3, 3);
    for (const char* below : {"a.bmp", "sub/b.Png"}) writeBytes(inFolder(tree, below), picture);

    const ChildResult refused = cli({"-r", tree, "-d", dir.path(), "--hue", "10"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err, "tonvale-cli: " + inFolder(tree, "a.bmp") +
                               ": not written: it is an input file, which is never written over\n"
                               "tonvale-cli: " + inFolder(tree, "sub/b.Png") +
                               ": not written: it is an input file, which is never written over\n"
                               "tonvale-cli: 0 files written, 2 failed\n");

    const ChildResult r = cli({"-r", tree, "-d", dir.path(), "--hue", "10", "--suffix", "_blue"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(filesBelow(tree), (std::vector<std::string>{"a.bmp", "a_blue.bmp", "sub/b.Png", "sub/b_blue.Png"}));
    EXPECT_EQ(readBytes(inFolder(tree, "a.bmp")), picture);
    EXPECT_EQ(readBytes(inFolder(tree, "sub/b.Png")), picture);

    // A second run takes the suffixed files too, as files of the tree.
    const ChildResult again = cli({"-n", "-r", tree, "-d", dir.path(), "--suffix", "_blue", "--to", "png"});
    EXPECT_EQ(again.out, inFolder(tree, "a.bmp") + " -> " + inFolder(tree, "a_blue.png") + "\n" +
                             inFolder(tree, "a_blue.bmp") + " -> " + inFolder(tree, "a_blue_blue.png") + "\n" +
                             inFolder(tree, "sub/b.Png") + " -> " + inFolder(tree, "sub/b_blue.png") + "\n" +
                             inFolder(tree, "sub/b_blue.Png") + " -> " + inFolder(tree, "sub/b_blue_blue.png") + "\n");
}

// -q says nothing but errors: no totals, no progress on a terminal; the
// dry run's list still goes to standard output.
TEST(CliTree, QuietRunsSayOnlyErrors) {
    TempDir dir;
    const std::string tree = dir.file("pics");
    makeTree(tree);
    fs::create_directory(dir.file("out"));
    ChildLimits terminal;
    terminal.stderrOnTerminal = true;
    const ChildResult r = cli({"-q", "-r", tree, "-d", dir.file("out")}, terminal);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "tonvale-cli: " + inFolder(tree, BROKEN) + ": damaged or truncated\r\n");
    EXPECT_EQ(filesBelow(dir.file("out")).size(), 8u);

    fs::remove(inFolder(tree, BROKEN));
    const ChildResult clean = cli({"--quiet", "-f", "-r", tree, "-d", dir.file("out")}, terminal);
    EXPECT_EQ(clean.exitStatus, 0);
    EXPECT_EQ(clean.err, "");
}
