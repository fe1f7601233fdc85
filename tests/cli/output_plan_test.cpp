/*
 * Checks how command line options become a list of jobs, before any picture is converted. The
 * naming helpers are tested alone on plain strings; planJobs is then given whole CliOptions, and
 * its jobs are checked for output path, format and refusal text. An empty refusal means the job
 * may run, and a refused job stays in the list at its input's place. Some refusals depend on the
 * disk, so those tests first create files in temporary folders.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/input_list.h"
#include "cli/output_plan.h"
#include "support/temp_dir.h"

namespace {

// Stands for a command line with -d. The other options keep their defaults, so a test sets force
// or format on the result.
CliOptions toFolder(const std::vector<std::string>& inputs, const std::string& folder) {
    CliOptions options;
    options.inputs = inputs;
    options.outputDir = folder;
    return options;
}

// Not a complete picture: the tests that write it need a file to exist under a name, not one that
// can be converted.
const Bytes SOME_BYTES = {'B', 'M', 1, 2, 3};

}  // namespace

TEST(OutputPlan, FileNameIsThePartAfterTheLastSeparator) {
    EXPECT_EQ(fileNameOf("a.bmp"), "a.bmp");
    EXPECT_EQ(fileNameOf("dir/sub/a.bmp"), "a.bmp");
    // A path that ends in a separator has no file name, so the result is empty rather than "dir".
    EXPECT_EQ(fileNameOf("dir/"), "");
#ifdef _WIN32
    EXPECT_EQ(fileNameOf("C:\\pics\\a.bmp"), "a.bmp");
    // A drive's colon ends the folder part too, even with no backslash after it.
    EXPECT_EQ(fileNameOf("C:a.bmp"), "a.bmp");
#endif
}

TEST(OutputPlan, ExtensionsAreReplacedFromTheLastDotOrAdded) {
    CliOptions toPng, toBmp;
    toPng.format = FORMAT_PNG;
    toBmp.format = FORMAT_BMP;
    EXPECT_EQ(outputNameFor("a.bmp", toPng), "a.png");
    // Only the part from the last dot goes: "a.b.BMP" keeps "a.b" and gains ".png".
    EXPECT_EQ(outputNameFor("a.b.BMP", toPng), "a.b.png");
    EXPECT_EQ(outputNameFor("a", toPng), "a.png");
    // A leading dot starts the name, not an extension, so nothing is cut off and ".bmp" is added.
    EXPECT_EQ(outputNameFor(".hidden", toBmp), ".hidden.bmp");
    EXPECT_TRUE(hasPngExtension("dir.bmp/x.PnG"));
    // The dot has to be in the last component; one in a folder's name does not count.
    EXPECT_FALSE(hasPngExtension("dir.png/x"));
    EXPECT_FALSE(hasPngExtension("png"));
    EXPECT_FALSE(hasPngExtension("x.png.bmp"));
}

// -o's name decides unless --to does; -d keeps each input's format unless
// --to gives one, and then its extension too.
TEST(OutputPlan, TheFormatOfEachOutput) {
    struct Case {
        std::vector<std::string> inputs;
        std::string outputFile;  // or -d when empty
        FormatChoice to;
        JobFormat format;
        std::string outputName;
    } cases[] = {
        {{"in.bmp"}, "out.png", FORMAT_UNSET, JOB_PNG, "out.png"},
        {{"in.png"}, "out.PNG", FORMAT_UNSET, JOB_PNG, "out.PNG"},
        {{"in.png"}, "out.bmp", FORMAT_UNSET, JOB_BMP, "out.bmp"},
        {{"in.png"}, "out", FORMAT_UNSET, JOB_BMP, "out"},
        {{"in.png"}, "out.bmp", FORMAT_PNG, JOB_PNG, "out.bmp"},
        {{"in.bmp"}, "out.png", FORMAT_BMP, JOB_BMP, "out.png"},
        {{"x/in.png"}, "", FORMAT_UNSET, JOB_LIKE_INPUT, "in.png"},
        {{"x/in.bmp"}, "", FORMAT_PNG, JOB_PNG, "in.png"},
        {{"x/in.png"}, "", FORMAT_BMP, JOB_BMP, "in.bmp"},
        {{"x/in"}, "", FORMAT_PNG, JOB_PNG, "in.png"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputs[0] + " -> " + c.outputName);
        // Exactly one of outputDir and outputFile is set for each row, as with -d or -o. An empty
        // outputFile in the row picks the folder.
        CliOptions options = toFolder(c.inputs, c.outputFile.empty() ? dir.path() : "");
        options.outputFile = c.outputFile.empty() ? "" : dir.file(c.outputFile);
        options.format = c.to;
        const std::vector<FileJob> jobs = planJobs(options);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].format, c.format);
        // A name given with -o is kept as written even where --to disagrees with it: "out.bmp"
        // with FORMAT_PNG is a PNG job that still writes out.bmp.
        EXPECT_EQ(fileNameOf(jobs[0].output), c.outputName);
    }
}

TEST(OutputPlan, TwoInputsThatTakeOneNameUnderToAreRefused) {
    TempDir dir;
    CliOptions options = toFolder({"a/x.bmp", "b/x.png"}, dir.path());
    // The names differ until --to replaces the extensions: x.bmp and x.png both become x.png, so
    // the clash shows only when output names are compared, not input names.
    options.format = FORMAT_PNG;
    const std::vector<FileJob> jobs = planJobs(options);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(jobs[0].refusal.empty());
    EXPECT_NE(jobs[1].refusal.find("already the output of a/x.bmp"), std::string::npos) << jobs[1].refusal;
}

TEST(OutputPlan, FolderOutputsKeepEachInputsFileName) {
    TempDir dir;
    std::vector<FileJob> jobs = planJobs(toFolder({"x/one.bmp", "two.bmp"}, dir.path()));
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].output, dir.file("one.bmp"));
    EXPECT_EQ(jobs[1].output, dir.file("two.bmp"));
    EXPECT_TRUE(jobs[0].refusal.empty());
    EXPECT_TRUE(jobs[1].refusal.empty());
}

// The first input in the given order keeps the name, and the later one is refused with that input
// named. The clash is settled in the plan, so it cannot depend on which job finishes first, and
// the unrelated y.bmp between them is left alone.
TEST(OutputPlan, ASecondInputWithTheSameNameIsRefusedWhateverTheOrderOfWork) {
    TempDir dir;
    std::vector<FileJob> jobs = planJobs(toFolder({"a/x.bmp", "b/y.bmp", "c/x.bmp"}, dir.path()));
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_TRUE(jobs[0].refusal.empty());
    EXPECT_TRUE(jobs[1].refusal.empty());
    EXPECT_NE(jobs[2].refusal.find("already the output of a/x.bmp"), std::string::npos)
        << jobs[2].refusal;
}

TEST(OutputPlan, ExistingOutputsNeedForce) {
    TempDir dir;
    // A second folder keeps the existing output apart from the input; in one folder the job would
    // be refused as writing over an input, which force does not lift.
    TempDir out;
    writeBytes(dir.file("a.bmp"), SOME_BYTES);
    writeBytes(out.file("a.bmp"), SOME_BYTES);
    CliOptions options = toFolder({dir.file("a.bmp")}, out.path());
    std::vector<FileJob> jobs = planJobs(options);
    EXPECT_NE(jobs[0].refusal.find("already exists (use --force"), std::string::npos)
        << jobs[0].refusal;
    options.force = true;
    EXPECT_TRUE(planJobs(options)[0].refusal.empty());
}

TEST(OutputPlan, AnInputIsNeverAnOutputEvenWithForce) {
    TempDir dir;
    writeBytes(dir.file("a.bmp"), SOME_BYTES);
    writeBytes(dir.file("b.bmp"), SOME_BYTES);
    // With the inputs' own folder as the output folder, each job's output is its own input.
    CliOptions options = toFolder({dir.file("a.bmp"), dir.file("b.bmp")}, dir.path());
    options.force = true;
    for (const FileJob& job : planJobs(options))
        EXPECT_NE(job.refusal.find("it is an input file"), std::string::npos) << job.refusal;

    // The same file under another spelling.
    CliOptions single;
    single.inputs = {dir.file("a.bmp")};
    // The "/./" makes the two paths differ as text while they name one file, so comparing strings
    // alone would miss it.
    single.outputFile = dir.path() + "/./a.bmp";
    single.force = true;
    EXPECT_NE(planJobs(single)[0].refusal.find("it is an input file"), std::string::npos);
}

TEST(OutputPlan, AnOutputPathTooLongForTheSystemIsRefused) {
    CliOptions options;
    options.inputs = {"a.bmp"};
    // The name alone has 300 + 4 = 304 bytes, over the limit of 259 whatever folder it is in.
    options.outputFile = std::string(300, 'x') + ".bmp";
    EXPECT_NE(planJobs(options)[0].refusal.find("longer than 259 bytes"), std::string::npos);
}

// --suffix goes before the extension, --to's extension after it; a name
// without an extension (none, or only a leading dot) takes both at its end.
TEST(OutputPlan, OutputNamesTakeTheSuffixBeforeTheExtension) {
    // An empty suffix adds nothing. For "a.b.BMP" with "_blue" the name splits at the last dot
    // into "a.b" and ".BMP", giving "a.b_blue.BMP" with the extension's case kept.
    struct Case {
        const char* input;
        const char* suffix;
        FormatChoice to;
        const char* output;
    } cases[] = {
        {"a.png", "_blue", FORMAT_UNSET, "a_blue.png"},
        {"a.b.BMP", "_blue", FORMAT_UNSET, "a.b_blue.BMP"},
        {"scan", "_blue", FORMAT_UNSET, "scan_blue"},
        {".hidden", "_blue", FORMAT_UNSET, ".hidden_blue"},
        {"a.bmp", "_blue", FORMAT_PNG, "a_blue.png"},
        {"scan", "-2", FORMAT_BMP, "scan-2.bmp"},
        {".hidden", "", FORMAT_PNG, ".hidden.png"},
        {"a.bmp", "", FORMAT_UNSET, "a.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        CliOptions options;
        options.suffix = c.suffix;
        options.format = c.to;
        EXPECT_EQ(outputNameFor(c.input, options), c.output);
    }
}

TEST(OutputPlan, PicturesOfATreeAreTakenByExtensionInAnyCase) {
    for (const char* name : {"a.bmp", "a.BMP", "b.Png", ".x.png", "a.b.pNg"}) EXPECT_TRUE(hasPictureExtension(name)) << name;
    // The extension must be the very end of the name, so a trailing space or a further ".txt"
    // rules it out, and "bmp" without a dot has none. A name like the tool's temporaries is not
    // taken either.
    for (const char* name : {"bmp", ".bmp.txt", "a.bm", "a.jpg", "~tv3k9x0q2m7a", "a.bmp "})
        EXPECT_FALSE(hasPictureExtension(name)) << name;
}

// The name a given folder is made again under: its last component as
// written, or its absolute path's where it is "." or ".."; none for a root.
TEST(OutputPlan, AGivenFolderIsNamedByItsLastComponent) {
    TempDir dir;
    // The folder is really created, so that "x/.." below leads through something that exists.
    std::filesystem::create_directory(dir.file("x"));
    // Relies on dir.path() having no trailing separator: fileNameOf would then return an empty
    // name.
    const std::string ownName = fileNameOf(dir.path());
    EXPECT_EQ(ownNameOfFolder("a/b"), "b");
    // Trailing separators are skipped here, unlike in fileNameOf, where "dir/" gives an empty
    // name.
    EXPECT_EQ(ownNameOfFolder("a/b//"), "b");
    EXPECT_EQ(ownNameOfFolder(dir.path() + "/."), ownName);
    EXPECT_EQ(ownNameOfFolder(dir.path() + "/x/../"), ownName);
    EXPECT_EQ(ownNameOfFolder("/"), "");
#ifdef _WIN32
    EXPECT_EQ(ownNameOfFolder("a\\b\\"), "b");
    EXPECT_EQ(ownNameOfFolder("C:\\"), "");
    EXPECT_EQ(ownNameOfFolder("\\"), "");
#else
    EXPECT_EQ(ownNameOfFolder("//"), "");
#endif
}
