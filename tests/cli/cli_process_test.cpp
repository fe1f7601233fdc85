// tonvale-cli run as a user runs it: as a child process on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/child_process.h"
#include "cli/totals_line.h"
#include "colour/adjustment.h"
#include "common/result_codes.h"
#include "image/dib_image.h"
#include "support/bmp_builder.h"
#include "support/contains.h"
#include "support/program_pipeline.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string CLI_PATH = TONVALE_CLI_PATH;

ChildResult cli(const std::vector<std::string>& args, const ChildLimits& limits = ChildLimits()) {
    return runChild(CLI_PATH, args, limits);
}

// Options of tonvale-cli and the adjustment they stand for.
struct Settings {
    std::vector<std::string> args;
    Adjustment adjustment;
};

const Settings NO_ADJUSTMENT = {{}, {}};
const Settings TURN_120 = {{"--hue", "120"}, {true, 120, 0, 0}};

// What the program saves for input with this adjustment, through its own
// pipeline on the core directly.
Bytes programOutput(const Bytes& input, const Adjustment& adjustment) {
    TempDir dir;
    writeBytes(dir.file("in.bmp"), input);
    ProgramPipeline program;
    EXPECT_EQ(program.load(dir.file("in.bmp").c_str()), RC_DONE);
    EXPECT_EQ(program.applyInSteps(adjustment), RC_DONE);
    EXPECT_EQ(program.image.save(dir.file("out.bmp").c_str()), IMG_OK);
    program.release();
    return readBytes(dir.file("out.bmp"));
}

std::vector<std::string> withSettings(const Settings& settings, std::vector<std::string> args) {
    args.insert(args.begin(), settings.args.begin(), settings.args.end());
    return args;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

Bytes greyPalette() {
    Bytes palette;
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0});
    return palette;
}

Bytes indexPixel(int32_t x, int32_t y) { return {uint8_t(x * 40 + y * 7)}; }
Bytes wordPixel(int32_t x, int32_t y) { return {uint8_t(x * 33 + y), uint8_t(0x7F & (x * 3 + y * 17))}; }
Bytes quadPixel(int32_t x, int32_t y) { return {uint8_t(x * 50), uint8_t(y * 60), uint8_t(x * y * 9), 77}; }
Bytes redPixel(int32_t, int32_t) { return {0, 0, 255}; }

struct Picture {
    const char* name;
    Bytes file;
};

std::vector<Picture> picturesOfEveryDepth() {
    return {
        {"colourful24.bmp", colourfulBmp24(7, 5)},
        {"palette8.bmp", bmpFile(6, 3, 8, greyPalette(), paddedRows(6, 3, 8, indexPixel))},
        {"words16.bmp", bmpFile(5, 4, 16, {}, paddedRows(5, 4, 16, wordPixel))},
        {"quads32.bmp", bmpFile(3, 3, 32, {}, paddedRows(3, 3, 32, quadPixel))},
    };
}

// A 24-bit picture large enough to need many megabytes of buffers.
Bytes largeBmp24(int32_t side) {
    Bytes rows(size_t(dibStride(side, 24)) * side);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 7 + i / 4099);
    return bmpFile(side, side, 24, {}, rows);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

size_t countOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

ChildLimits addressSpace(unsigned long bytes) {
    ChildLimits limits;
    limits.addressSpaceBytes = bytes;
    return limits;
}

// The least address-space limit, in steps of 256 KiB, under which
// tonvale-cli starts at all (its libraries mapped), or 0.
unsigned long leastStartingLimit() {
    for (unsigned long limit = 1ul << 20; limit <= (64ul << 20); limit += 256ul << 10)
        if (cli({"--version"}, addressSpace(limit)).exitStatus == 0) return limit;
    return 0;
}

// Limits for a batch: 512 KiB apart up to 16 MiB above the least, where
// the files run short one allocation after another, then a quarter apart,
// up to where every thread of the batch starts.
unsigned long nextLimit(unsigned long limit, unsigned long least) {
    return limit < least + (16ul << 20) ? limit + (512ul << 10) : limit + limit / 4;
}

// What a file of a batch run short of memory comes to with memory to
// spare: the output it is written as, or, for a file that fails whatever
// the memory (null output), the cause the tool names.
struct FileKind {
    const Bytes* output;
    std::string cause;
};

struct BatchInput {
    std::string path;
    const FileKind* kind;
};

std::string failureLine(const BatchInput& input, const std::string& cause) {
    return "tonvale-cli: " + input.path + ": " + cause;
}

// Whether input, converted on its own under limit, comes to what it does
// with memory to spare.
bool endsWellAlone(const BatchInput& input, unsigned long limit, const std::string& scratch) {
    fs::remove(scratch);
    ChildResult r = cli(withSettings(TURN_120, {input.path, "-o", scratch}), addressSpace(limit));
    if (input.kind->output)
        return r.exitStatus == 0 && fileExists(scratch) && readBytes(scratch) == *input.kind->output;
    return r.exitStatus == 1 && r.err == failureLine(input, input.kind->cause) + "\n";
}

}  // namespace

TEST(CliProgram, HelpAndVersion) {
    ChildResult help = cli({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_TRUE(contains(help.out, "Usage: tonvale-cli [options] INPUT -o OUTPUT.bmp|OUTPUT.png"));
    EXPECT_TRUE(contains(help.out, "--saturation PCT"));
    EXPECT_EQ(help.err, "");

    ChildResult version = cli({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out.rfind("tonvale-cli 1.", 0), 0u) << version.out;
}

// What goes to standard output and cannot be written there (a full disk,
// here /dev/full) fails the run, said on standard error.
TEST(CliProgram, StandardOutputThatCannotBeWrittenFails) {
    TempDir dir;
    const std::string input = dir.file("in.bmp");
    writeBytes(input, colourfulBmp24(3, 2));
    ChildLimits full;
    full.stdoutPath = "/dev/full";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--version"}, {"-n", input, "-o", dir.file("out.bmp")}}) {
        SCOPED_TRACE(args[0]);
        const ChildResult r = cli(args, full);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_TRUE(contains(r.err, "tonvale-cli: standard output: cannot write")) << r.err;
    }
}

TEST(CliProgram, UsageErrorsExitWithTwoAndWriteNothing) {
    TempDir dir;
    writeBytes(dir.file("in.bmp"), colourfulBmp24(2, 2));
    const std::string out = dir.file("out.bmp");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--hue", "400", dir.file("in.bmp"), "-o", out}, "--hue takes a whole number from 0 to 359"},
        {{"--value", "-101", dir.file("in.bmp"), "-o", out}, "--value takes a whole number from -100 to 100"},
        {{"--saturation", "lots", dir.file("in.bmp"), "-o", out}, "--saturation"},
        {{dir.file("in.bmp")}, "give -o OUTPUT or -d DIR"},
        {{}, "no input file given"},
        {{"--what", dir.file("in.bmp"), "-o", out}, "unknown option --what"},
        {{"--v", "5", dir.file("in.bmp"), "-o", out}, "ambiguous option --v (could be --value or --version)"},
        {{"-fx", dir.file("in.bmp"), "-o", out}, "unknown option -x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ChildResult r = cli(c.args);
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_TRUE(contains(r.err, "--help")) << r.err;
        EXPECT_FALSE(fileExists(out));
    }
}

TEST(CliProgram, WritesWhatTheProgramSavesForEveryDepthAndSetting) {
    const Settings settings[] = {
        NO_ADJUSTMENT,
        TURN_120,
        {{"--saturation", "-30", "--value", "20"}, {true, 0, -30, 20}},
        {{"--hue=359", "--saturation=100", "--value=-100"}, {true, 359, 100, -100}},
        {{"--value", "0"}, {true, 0, 0, 0}},  // on with shifts 0: hues are still rounded
    };
    for (const Picture& picture : picturesOfEveryDepth()) {
        for (const Settings& s : settings) {
            SCOPED_TRACE(testing::Message() << picture.name << " with " << s.args.size() << " args, hue "
                                            << s.adjustment.hue << " sat " << s.adjustment.saturation
                                            << " val " << s.adjustment.value);
            TempDir dir;
            writeBytes(dir.file(picture.name), picture.file);
            ChildResult r = cli(withSettings(s, {dir.file(picture.name), "-o", dir.file("out.bmp")}));
            EXPECT_EQ(r.exitStatus, 0) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(readBytes(dir.file("out.bmp")), programOutput(picture.file, s.adjustment));
            EXPECT_EQ(namesIn(dir.path()), sorted({picture.name, "out.bmp"}));
        }
    }
}

// Grouped short options, values joined to them, abbreviations and options
// after the inputs, also with POSIXLY_CORRECT set: the same file as the
// plain form.
TEST(CliProgram, GnuFormsOfTheOptionsWriteTheSameFile) {
    TempDir dir;
    const Bytes input = colourfulBmp24(6, 4);
    writeBytes(dir.file("in.bmp"), input);
    writeBytes(dir.file("out.bmp"), {'o', 'l', 'd'});
    const Bytes expected = programOutput(input, {true, 120, -30, 0});
    const std::vector<std::string> forms[] = {
        {"-fj1", "--sat", "-30", "--hu=120", dir.file("in.bmp"), "-o", dir.file("out.bmp")},
        {dir.file("in.bmp"), "-fo", dir.file("out.bmp"), "--hue", "120", "--saturation=-30"},
    };
    ChildLimits posixlyCorrect;
    posixlyCorrect.environment = {"POSIXLY_CORRECT=1"};
    for (const ChildLimits& limits : {ChildLimits(), posixlyCorrect}) {
        for (const std::vector<std::string>& args : forms) {
            SCOPED_TRACE(args[0] + (limits.environment.empty() ? "" : " with POSIXLY_CORRECT"));
            ChildResult r = cli(args, limits);
            EXPECT_EQ(r.exitStatus, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(readBytes(dir.file("out.bmp")), expected);
            writeBytes(dir.file("out.bmp"), {'o', 'l', 'd'});
        }
    }
}

// A -d folder that is missing or a file is named once; nothing is
// converted or written.
TEST(CliProgram, AnOutputFolderThatIsNoFolderIsNamedOnce) {
    TempDir dir;
    writeBytes(dir.file("a.bmp"), colourfulBmp24(2, 2));
    writeBytes(dir.file("b.bmp"), colourfulBmp24(3, 2));
    writeBytes(dir.file("file"), {'f'});
    const struct Row {
        std::string folder;
        std::string cause;
    } rows[] = {
        {dir.file("missing"), "no such folder"},
        {dir.file("missing/"), "no such folder"},
        {dir.file("file"), "not a folder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.folder);
        ChildResult r = cli({dir.file("a.bmp"), dir.file("b.bmp"), "-d", row.folder});
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.err, "tonvale-cli: " + row.folder + ": " + row.cause + "\n");
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.bmp", "b.bmp", "file"}));
    }
}

TEST(CliProgram, TurningPureRedBy120GivesPureGreen) {
    TempDir dir;
    writeBytes(dir.file("red.bmp"), bmpFile(1, 1, 24, {}, paddedRows(1, 1, 24, redPixel)));
    ASSERT_EQ(cli({"--hue", "120", dir.file("red.bmp"), "-o", dir.file("green.bmp")}).exitStatus, 0);
    ASSERT_EQ(cli({dir.file("red.bmp"), "-o", dir.file("same.bmp")}).exitStatus, 0);
    const Bytes green = readBytes(dir.file("green.bmp"));
    const Bytes same = readBytes(dir.file("same.bmp"));
    ASSERT_EQ(green.size(), 62u);  // 54 + one padded row of 4 + 4 trailing zeros
    EXPECT_EQ(Bytes(green.begin() + 54, green.begin() + 57), (Bytes{0, 255, 0}));
    ASSERT_EQ(same.size(), 62u);
    EXPECT_EQ(Bytes(same.begin() + 54, same.begin() + 57), (Bytes{0, 0, 255}));
}

TEST(CliProgram, EachReadFailureNamesTheFileAndItsCause) {
    const Bytes good = colourfulBmp24(8, 8);
    Bytes jpegInside = good, shortHeader = good;
    putLe16(jpegInside, 28, 0);
    putLe32(jpegInside, 30, 4);
    putLe32(shortHeader, 14, 20);
    struct Case {
        const char* name;
        Bytes file;
        std::string cause;
    } cases[] = {
        {"text.bmp", Bytes{'h', 'e', 'l', 'l', 'o'}, "not a BMP or PNG file"},
        {"empty.bmp", Bytes{}, "not a BMP or PNG file"},
        {"one-bit.bmp", bmpFile(8, 2, 1, Bytes(8, 0), Bytes(8, 0)), "unsupported bit depth 1 (8, 16, 24 and 32"},
        {"four-bit.bmp", bmpFile(4, 2, 4, Bytes(64, 0), Bytes(8, 0)), "unsupported bit depth 4"},
        {"deep.bmp", bmpFile(2, 2, 64, {}, Bytes(32, 0)), "unsupported bit depth 64"},
        {"cut-rows.bmp", Bytes(good.begin(), good.begin() + 100), "damaged or truncated"},
        {"cut-header.bmp", Bytes(good.begin(), good.begin() + 30), "damaged or truncated"},
        {"no-width.bmp", bmpFile(0, 3, 24, {}, {}), "damaged or truncated"},
        {"jpeg.bmp", jpegInside, "unsupported compression JPEG"},
        {"os2-20.bmp", shortHeader, "unsupported header size 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeBytes(dir.file(c.name), c.file);
        ChildResult r = cli({"--hue", "10", dir.file(c.name), "-o", dir.file("out.bmp")});
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_TRUE(contains(r.err, dir.file(c.name) + ": " + c.cause)) << r.err;
        EXPECT_FALSE(fileExists(dir.file("out.bmp")));
    }
}

// Headers that claim rows too large, in sparse files as large as they
// claim: sizes whose 32-bit products would wrap (178956971 pixels of 24-bit
// image row are 4 bytes in 32 bits), and rows wider than the tool streams
// within its memory bound. Each is refused with its cause before anything
// is sized from it, and an existing output keeps its bytes; a picture as
// wide as the tool takes is written as the program saves it.
TEST(CliProgram, RowsTooLargeAreRefusedBeforeAnythingIsSized) {
    struct Case {
        const char* name;
        int32_t width, height;
        uint16_t bits;
        uint32_t compression;
        std::string cause;
    } cases[] = {
        {"rle8-wraps.bmp", 178956971, 1, 8, 1, "damaged or truncated"},
        {"rows8-wrap.bmp", 178956971, 1, 8, 0, "damaged or truncated"},
        {"rows16-wrap.bmp", 178956971, 1, 16, 0, "damaged or truncated"},
        {"rows24-wrap.bmp", 178956971, 1, 24, 0, "damaged or truncated"},
        {"rows32-wrap.bmp", 178956971, 1, 32, 0, "damaged or truncated"},
        {"rle8-wide.bmp", 100000000, 8, 8, 1, "too wide: 100000000 pixels (at most 1000000 a row)"},
        {"top-down-wide.bmp", 10000000, -16, 24, 0, "too wide: 10000000 pixels (at most 1000000 a row)"},
    };
    const Bytes old = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes head = claimingHead(c.width, c.height, c.bits, c.compression);
        const uint64_t rowBytes = (static_cast<uint64_t>(c.width) * c.bits + 31) / 32 * 4;
        writeSparseFile(dir.file(c.name), head, head.size() + (c.compression ? 0 : rowBytes * std::abs(c.height)));
        writeBytes(dir.file("out.bmp"), old);
        ChildResult r = cli({"--force", "--hue", "10", dir.file(c.name), "-o", dir.file("out.bmp")});
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_TRUE(contains(r.err, dir.file(c.name) + ": " + c.cause)) << r.err;
        EXPECT_EQ(readBytes(dir.file("out.bmp")), old);
        EXPECT_EQ(namesIn(dir.path()), sorted({c.name, "out.bmp"}));
    }
    TempDir dir;
    const Bytes widest = bmpFile(1000000, -2, 32, {}, paddedRows(1000000, 2, 32, quadPixel));
    writeBytes(dir.file("widest.bmp"), widest);
    EXPECT_EQ(cli(withSettings(TURN_120, {dir.file("widest.bmp"), "-o", dir.file("out.bmp")})).exitStatus, 0);
    EXPECT_EQ(readBytes(dir.file("out.bmp")), programOutput(widest, TURN_120.adjustment));
}

TEST(CliProgram, AFileThatCannotBeOpenedIsNamed) {
    TempDir dir;
    fs::create_directory(dir.file("folder.bmp"));
    const struct {
        std::string input;
        std::string cause;
    } cases[] = {
        {dir.file("missing.bmp"), "cannot open"},
        {dir.file("folder.bmp"), "is a folder; -o writes one file"},
    };
    for (const auto& c : cases) {
        ChildResult r = cli({c.input, "-o", dir.file("out.bmp")});
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_TRUE(contains(r.err, c.input + ": " + c.cause)) << r.err;
        EXPECT_FALSE(fileExists(dir.file("out.bmp")));
    }
}

// A read error or a file cut while it is read, put under the tool's real
// read and pread by a preloaded library (read_fault_preload.cpp), fails the
// picture: named with its cause, no output, an older output as it was.
TEST(CliProgram, AReadThatFailsOrComesUpShortFailsThePicture) {
    const Bytes input = colourfulBmp24(40, 30);  // 54 + 30 rows of 120 bytes
    const size_t at = 54 + 120 * 17 + 5;
    struct Case {
        std::string fault;
        std::string cause;
        size_t inputBytesAfter;  // the cut is real
    } cases[] = {
        {"error:" + std::to_string(at), "read error", input.size()},
        {"cut:" + std::to_string(at), "changed while it was read", at},
    };
    const Bytes old = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        for (bool overOld : {false, true}) {
            SCOPED_TRACE(c.fault + (overOld ? ", over an old output" : ""));
            TempDir dir;
            writeBytes(dir.file("in.bmp"), input);
            if (overOld) writeBytes(dir.file("out.bmp"), old);
            ChildLimits limits;
            limits.environment = preloading({TONVALE_READ_FAULT_PRELOAD});
            limits.environment.push_back("READ_FAULT=" + c.fault + ":" + dir.file("in.bmp"));
            ChildResult r = cli({"-f", "--hue", "40", dir.file("in.bmp"), "-o", dir.file("out.bmp")}, limits);
            EXPECT_EQ(r.exitStatus, 1);
            EXPECT_TRUE(contains(r.err, "tonvale-cli: " + dir.file("in.bmp") + ": " + c.cause + "\n")) << r.err;
            const std::vector<std::string> left = overOld ? std::vector<std::string>{"in.bmp", "out.bmp"}
                                                          : std::vector<std::string>{"in.bmp"};
            EXPECT_EQ(namesIn(dir.path()), left);
            if (overOld) {
                EXPECT_EQ(readBytes(dir.file("out.bmp")), old);
            }
            EXPECT_EQ(readBytes(dir.file("in.bmp")).size(), c.inputBytesAfter);
        }
    }
}

// The address-space limit makes the allocations fail for real: 12 MiB
// leave room for the program but not for the buffers of the bands in
// flight of a picture larger than them, adjusted or not. The batch goes on:
// a small picture beside it, whose bands are small, is written.
TEST(CliProgram, RunningOutOfMemorySaysSo) {
    if (!addressSpaceLimitsApply()) GTEST_SKIP() << "the emulator does not apply memory limits";
    for (const Settings& settings : {TURN_120, NO_ADJUSTMENT}) {
        SCOPED_TRACE(settings.adjustment.on);
        TempDir dir;
        writeBytes(dir.file("big.bmp"), largeBmp24(4000));
        const Bytes small = colourfulBmp24(7, 5);
        writeBytes(dir.file("small.bmp"), small);
        ASSERT_TRUE(std::filesystem::create_directory(dir.file("out")));
        ChildLimits limits;
        limits.addressSpaceBytes = 12ul << 20;
        const std::vector<std::string> args =
            withSettings(settings, {"-j", "1", dir.file("big.bmp"), dir.file("small.bmp"), "-d", dir.file("out")});
        ChildResult r = cli(args, limits);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_TRUE(contains(r.err, dir.file("big.bmp") + ": out of memory")) << r.err;
        EXPECT_EQ(namesIn(dir.file("out")), std::vector<std::string>{"small.bmp"});
        EXPECT_EQ(readBytes(dir.file("out/small.bmp")), programOutput(small, settings.adjustment));
        // Without the limit the same command succeeds.
        EXPECT_EQ(cli(withSettings(settings, {"-f", dir.file("big.bmp"), "-d", dir.file("out")})).exitStatus, 0);
    }
}

// A picture goes through in bands: one of 108 MB is written, as the program
// would write it, while the tool's resident memory stays under 64 MiB. The
// test holds no picture while the tool runs, as the child's peak counts
// what it had from its parent before it started the tool.
TEST(CliProgram, APictureLargerThanTheMemoryBoundStreams) {
    if (!addressSpaceLimitsApply()) GTEST_SKIP() << "under the emulator the resident memory is the emulator's";
    TempDir dir;
    writeBytes(dir.file("big.bmp"), largeBmp24(6000));
    ChildResult r = cli(withSettings(TURN_120, {"-j", "1", dir.file("big.bmp"), "-o", dir.file("out.bmp")}));
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_LT(r.peakResidentBytes, 64ul << 20);
    EXPECT_EQ(readBytes(dir.file("out.bmp")), programOutput(readBytes(dir.file("big.bmp")), TURN_120.adjustment));
}

TEST(CliProgram, AnOutputThatCannotBeWrittenIsNamed) {
    TempDir dir;
    writeBytes(dir.file("in.bmp"), colourfulBmp24(3, 3));
    fs::create_directory(dir.file("taken"));
    const std::string outputs[] = {dir.file("no-such-folder/out.bmp"), dir.file("taken")};
    for (const std::string& output : outputs) {
        ChildResult r = cli({"--force", dir.file("in.bmp"), "-o", output});
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_TRUE(contains(r.err, output + ": cannot write")) << r.err;
    }
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"in.bmp", "taken"}));
    EXPECT_TRUE(fs::is_empty(dir.file("taken")));
}

// A file-size limit of 4 KiB lets the headers and the first rows of a 64 ×
// 64 picture (12 KiB of rows) reach the disk and then fails the next write:
// a real write failing midway, with nothing of the program replaced.
TEST(CliProgram, AWriteThatFailsMidwayLeavesNoPartialFile) {
    TempDir dir;
    const Bytes input = colourfulBmp24(64, 64);
    writeBytes(dir.file("in.bmp"), input);
    const Bytes old = {'o', 'l', 'd'};
    writeBytes(dir.file("old.bmp"), old);
    ChildLimits limits;
    limits.fileSizeBytes = 4096;

    ChildResult replacing = cli({"--force", "--hue", "40", dir.file("in.bmp"), "-o", dir.file("old.bmp")}, limits);
    EXPECT_EQ(replacing.exitStatus, 1);
    EXPECT_TRUE(contains(replacing.err, dir.file("old.bmp") + ": cannot write")) << replacing.err;
    EXPECT_EQ(readBytes(dir.file("old.bmp")), old);

    ChildResult fresh = cli({"--hue", "40", dir.file("in.bmp"), "-o", dir.file("new.bmp")}, limits);
    EXPECT_EQ(fresh.exitStatus, 1);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"in.bmp", "old.bmp"}));

    // Without the limit the same write goes through.
    EXPECT_EQ(cli({"--force", "--hue", "40", dir.file("in.bmp"), "-o", dir.file("old.bmp")}).exitStatus, 0);
    EXPECT_EQ(readBytes(dir.file("old.bmp")), programOutput(input, {true, 40, 0, 0}));
}

TEST(CliProgram, AnExistingOutputIsReplacedOnlyWithForce) {
    TempDir dir;
    const Bytes input = colourfulBmp24(4, 4);
    writeBytes(dir.file("in.bmp"), input);
    writeBytes(dir.file("out.bmp"), {'k', 'e', 'e', 'p'});

    ChildResult refused = cli({dir.file("in.bmp"), "-o", dir.file("out.bmp")});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_TRUE(contains(refused.err, dir.file("out.bmp") + ": already exists (use --force")) << refused.err;
    EXPECT_EQ(readBytes(dir.file("out.bmp")), (Bytes{'k', 'e', 'e', 'p'}));

    ChildResult forced = cli({"-f", dir.file("in.bmp"), "-o", dir.file("out.bmp")});
    EXPECT_EQ(forced.exitStatus, 0) << forced.err;
    EXPECT_EQ(readBytes(dir.file("out.bmp")), programOutput(input, NO_ADJUSTMENT.adjustment));
}

TEST(CliProgram, AnInputIsNeverWrittenOverEvenWithForce) {
    TempDir dir;
    const Bytes input = colourfulBmp24(5, 2);
    writeBytes(dir.file("in.bmp"), input);
    writeBytes(dir.file("second.bmp"), input);
    fs::create_hard_link(dir.file("in.bmp"), dir.file("hard.bmp"));
    fs::create_symlink(dir.file("in.bmp"), dir.file("soft.bmp"));
    const std::vector<std::string> cases[] = {
        {dir.file("in.bmp"), "-o", dir.file("in.bmp")},
        {dir.file("in.bmp"), "-o", dir.path() + "/./in.bmp"},
        {dir.file("in.bmp"), "-o", dir.file("hard.bmp")},
        {dir.file("in.bmp"), "-o", dir.file("soft.bmp")},
        {dir.file("in.bmp"), dir.file("second.bmp"), "-d", dir.path()},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args.back());
        std::vector<std::string> all = withSettings(TURN_120, args);
        all.push_back("--force");
        ChildResult r = cli(all);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_TRUE(contains(r.err, "it is an input file, which is never written over")) << r.err;
        EXPECT_EQ(readBytes(dir.file("in.bmp")), input);
        EXPECT_EQ(readBytes(dir.file("second.bmp")), input);
    }
}

TEST(CliProgram, OneBadFileInABatchFailsAloneAndTheOthersAreWritten) {
    TempDir in;
    TempDir out;
    const std::vector<Picture> good = picturesOfEveryDepth();
    std::vector<std::string> args = withSettings(TURN_120, {"-d", out.path()});
    for (size_t i = 0; i < good.size(); ++i) {
        writeBytes(in.file(good[i].name), good[i].file);
        args.push_back(in.file(good[i].name));
        if (i == 1) {
            writeBytes(in.file("broken.bmp"), {'B', 'M', 0, 0});
            args.push_back(in.file("broken.bmp"));
        }
    }
    ChildResult r = cli(args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_TRUE(contains(r.err, in.file("broken.bmp") + ": damaged or truncated")) << r.err;
    EXPECT_TRUE(contains(r.err, "\ntonvale-cli: 4 files written, 1 failed\n")) << r.err;
    for (const Picture& picture : good)
        EXPECT_EQ(readBytes(out.file(picture.name)), programOutput(picture.file, TURN_120.adjustment))
            << picture.name;
    EXPECT_FALSE(fileExists(out.file("broken.bmp")));
    EXPECT_EQ(namesIn(out.path()).size(), good.size());
}

TEST(CliProgram, TwoInputsWithOneFileNameGiveTheFirstItsOutput) {
    TempDir dir;
    fs::create_directory(dir.file("a"));
    fs::create_directory(dir.file("b"));
    fs::create_directory(dir.file("out"));
    const Bytes first = colourfulBmp24(3, 2);
    writeBytes(dir.file("a/x.bmp"), first);
    writeBytes(dir.file("b/x.bmp"), colourfulBmp24(2, 3));
    for (const char* jobs : {"1", "2"}) {
        fs::remove(dir.file("out/x.bmp"));
        ChildResult r = cli({"-j", jobs, dir.file("a/x.bmp"), dir.file("b/x.bmp"), "-d", dir.file("out")});
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_TRUE(contains(r.err, "already the output of " + dir.file("a/x.bmp"))) << r.err;
        EXPECT_EQ(readBytes(dir.file("out/x.bmp")), programOutput(first, NO_ADJUSTMENT.adjustment));
    }
}

TEST(CliProgram, OutputsDoNotDependOnTheNumberOfJobs) {
    TempDir in;
    std::vector<std::string> inputs;
    for (int i = 0; i < 12; ++i) {
        const std::string name = in.file("picture" + std::to_string(i) + ".bmp");
        writeBytes(name, colourfulBmp24(5 + i * 13, 3 + i * 7));
        inputs.push_back(name);
    }
    const Settings settings = {{"--hue", "77", "--saturation", "15", "--value", "-5"}, {true, 77, 15, -5}};
    TempDir one, four;
    std::vector<std::string> argsOne = withSettings(settings, inputs);
    std::vector<std::string> argsFour = argsOne;
    argsOne.insert(argsOne.end(), {"-j", "1", "-d", one.path()});
    argsFour.insert(argsFour.end(), {"-j", "4", "-d", four.path()});
    ASSERT_EQ(cli(argsOne).exitStatus, 0);
    ASSERT_EQ(cli(argsFour).exitStatus, 0);
    ASSERT_EQ(namesIn(one.path()), namesIn(four.path()));
    ASSERT_EQ(namesIn(one.path()).size(), 12u);
    for (const std::string& name : namesIn(one.path())) {
        const Bytes a = readBytes(one.path() + "/" + name);
        EXPECT_EQ(a, readBytes(four.path() + "/" + name)) << name;
        EXPECT_EQ(a, programOutput(readBytes(in.file(name)), settings.adjustment)) << name;
    }
}

TEST(CliProgram, ProgressIsShownForBatchesOnATerminalOnly) {
    TempDir in;
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) writeBytes(in.file(name), colourfulBmp24(4, 4));
    const std::vector<std::string> batch = {in.file("a.bmp"), in.file("b.bmp"), in.file("c.bmp")};
    ChildLimits terminal;
    terminal.stderrOnTerminal = true;

    struct Case {
        const char* what;
        std::vector<std::string> inputs;
        bool onTerminal;
        bool progress;
    } cases[] = {
        {"batch on a terminal", batch, true, true},
        {"batch on a pipe", batch, false, false},
        {"one file on a terminal", {in.file("a.bmp")}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir out;
        std::vector<std::string> args = c.inputs;
        args.insert(args.end(), {"-d", out.path()});
        ChildResult r = cli(args, c.onTerminal ? terminal : ChildLimits());
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(contains(r.err, "files done"), c.progress) << r.err;
        if (c.progress) {
            EXPECT_TRUE(contains(r.err, "3 of 3 files done, 0 failed")) << r.err;
        }
    }
}

// Three large pictures converted three at a time under 300 MiB of address
// space, with the C library as the user has it: every file is written, as
// with -j 1, and nothing is said. Streamed in bands, the three fit the
// limit together; the batch whose files do run short beside each other and
// are tried again alone is the next test's.
TEST(CliProgram, FilesShortOfMemoryBesideOthersAreTriedAgainAlone) {
    if (!addressSpaceLimitsApply()) GTEST_SKIP() << "the emulator does not apply memory limits";
    TempDir in;
    TempDir out;
    std::vector<std::string> args = withSettings(TURN_120, {"-j", "3", "-d", out.path()});
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
        writeBytes(in.file(name), largeBmp24(2000));
        args.push_back(in.file(name));
    }
    ChildLimits limits;
    limits.addressSpaceBytes = 300ul << 20;
    ChildResult r = cli(args, limits);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, totalsLine(3, 0));
    const Bytes expected = programOutput(largeBmp24(2000), TURN_120.adjustment);
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) EXPECT_EQ(readBytes(out.file(name)), expected) << name;
}

// A batch under address-space limits from the least that tonvale-cli
// starts with up to 512 MiB (nextLimit), with four workers: from step to
// step the memory runs out at other allocations (a picture's band buffers,
// its threads and the list of them, its slots, the words of a cause, the
// batch's list of files). Four large pictures come first; every other step
// adds up to 80 files that fail whatever the memory, with causes made for
// them, in numbers that fill the heap to varying depths; a few small
// pictures come last. Whatever ran short, the tool exits 0 or 1, never by
// a signal; it writes each file with the right bytes or names it once,
// with "out of memory" or its own cause, and says nothing else but how
// many failed (or, when even planning the batch ran short, "out of memory"
// alone). Each file that comes to what it does with memory to spare when
// converted alone with 1 MiB less does so in the batch too: a file that ran
// short beside others is tried again alone, with the address space it
// would have had at the start but for up to about 200 KiB that the C
// library's heap may keep of the crowded round.
TEST(CliProgram, ABatchShortOfMemoryNamesWhatItCannotWriteAndWritesWhatFitsAlone) {
    if (!addressSpaceLimitsApply()) GTEST_SKIP() << "the emulator does not apply memory limits";
    TempDir in;
    const Bytes big = largeBmp24(1000), small = colourfulBmp24(7, 5);
    const Bytes bigOutput = programOutput(big, TURN_120.adjustment);
    const Bytes smallOutput = programOutput(small, TURN_120.adjustment);
    const FileKind BIG = {&bigOutput, ""}, SMALL = {&smallOutput, ""};
    const FileKind CUT = {nullptr, "damaged or truncated"};
    writeBytes(in.file("deep.bmp"), bmpFile(2, 2, 64, {}, Bytes(32, 0)));
    const std::string deepSays = cli({in.file("deep.bmp"), "-o", in.file("unwritten.bmp")}).err;
    const std::string deepPrefix = "tonvale-cli: " + in.file("deep.bmp") + ": ";
    ASSERT_EQ(deepSays.rfind(deepPrefix + "unsupported bit depth 64 (", 0), 0u) << deepSays;
    const FileKind DEEP = {nullptr, deepSays.substr(deepPrefix.size(), deepSays.size() - deepPrefix.size() - 1)};

    std::vector<BatchInput> bigs, failing, smalls;
    for (int i = 0; i < 4; ++i) {
        bigs.push_back({in.file("big" + std::to_string(i) + ".bmp"), &BIG});
        writeBytes(bigs.back().path, big);
    }
    for (int i = 0; i < 40; ++i) {
        failing.push_back({in.file("cut" + std::to_string(i) + ".bmp"), &CUT});
        writeBytes(failing.back().path, Bytes(big.begin(), big.begin() + 100));
        failing.push_back({in.file("deep" + std::to_string(i) + ".bmp"), &DEEP});
        writeBytes(failing.back().path, readBytes(in.file("deep.bmp")));
    }
    for (int i = 0; i < 4; ++i) {
        smalls.push_back({in.file("small" + std::to_string(i) + ".bmp"), &SMALL});
        writeBytes(smalls.back().path, small);
    }

    const unsigned long least = leastStartingLimit();
    ASSERT_GT(least, 0u);
    const unsigned long SLACK = 1ul << 20;
    int filesShort = 0, wholeInARow = 0;
    for (unsigned long step = 0, limit = least; limit <= (512ul << 20); ++step, limit = nextLimit(limit, least)) {
        SCOPED_TRACE(testing::Message() << "limit " << (limit >> 10) << " KiB");
        std::vector<BatchInput> inputs = bigs;
        const size_t failingCount = step % 2 == 1 ? 1 + step * 29 % failing.size() : 0;
        inputs.insert(inputs.end(), failing.begin(), failing.begin() + static_cast<long>(failingCount));
        inputs.insert(inputs.end(), smalls.begin(), smalls.begin() + static_cast<long>(step % 5));
        TempDir out;
        std::vector<std::string> args = withSettings(TURN_120, {"-j", "4", "-d", out.path()});
        for (const BatchInput& input : inputs) args.push_back(input.path);
        ChildResult r = cli(args, addressSpace(limit));
        ASSERT_TRUE(r.exitStatus == 0 || r.exitStatus == 1) << "exit status " << r.exitStatus << "\n" << r.err;
        const std::vector<std::string> lines = linesOf(r.err);
        const bool planningRanShort = lines == std::vector<std::string>{"tonvale-cli: out of memory"};

        std::vector<const FileKind*> kindsWellAlone, kindsTried;
        size_t failed = 0;
        bool whole = true;
        for (const BatchInput& input : inputs) {
            SCOPED_TRACE(input.path);
            if (std::find(kindsTried.begin(), kindsTried.end(), input.kind) == kindsTried.end()) {
                kindsTried.push_back(input.kind);
                if (endsWellAlone(input, limit - SLACK, in.file("alone.bmp"))) kindsWellAlone.push_back(input.kind);
            }
            const std::string output = out.file(fs::path(input.path).filename().string());
            const size_t shortOfMemory = countOf(lines, failureLine(input, "out of memory"));
            const size_t ownCause = input.kind->output ? 0 : countOf(lines, failureLine(input, input.kind->cause));
            const bool written = fileExists(output);
            if (written) {
                EXPECT_TRUE(input.kind->output && readBytes(output) == *input.kind->output);
                EXPECT_EQ(shortOfMemory + ownCause, 0u) << r.err;
            } else {
                ++failed;
                EXPECT_EQ(shortOfMemory + ownCause, planningRanShort ? 0u : 1u) << r.err;
            }
            const bool wellEnded = input.kind->output ? written : ownCause == 1;
            const bool wellAlone =
                std::find(kindsWellAlone.begin(), kindsWellAlone.end(), input.kind) != kindsWellAlone.end();
            EXPECT_TRUE(wellEnded || !wellAlone) << r.err;
            whole = whole && wellEnded;
            filesShort += static_cast<int>(shortOfMemory);
        }
        EXPECT_EQ(r.exitStatus, failed > 0 ? 1 : 0) << r.err;
        if (!planningRanShort) {
            const std::string totals = totalsLine(inputs.size() - failed, failed);
            EXPECT_EQ(lines.size(), failed + 1) << r.err;
            EXPECT_EQ(countOf(lines, totals.substr(0, totals.size() - 1)), 1u) << r.err;
        }
        wholeInARow = whole ? wholeInARow + 1 : 0;
    }
    // The steps went from files short of memory to batches that fit whole.
    EXPECT_GT(filesShort, 0);
    EXPECT_GE(wholeInARow, 2);
}
