#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/output_plan.h"
#include "support/temp_dir.h"

namespace {

CliOptions toFolder(const std::vector<std::string>& inputs, const std::string& folder) {
    CliOptions options;
    options.inputs = inputs;
    options.outputDir = folder;
    return options;
}

const Bytes SOME_BYTES = {'B', 'M', 1, 2, 3};

}  // namespace

TEST(OutputPlan, FileNameIsThePartAfterTheLastSeparator) {
    EXPECT_EQ(fileNameOf("a.bmp"), "a.bmp");
    EXPECT_EQ(fileNameOf("dir/sub/a.bmp"), "a.bmp");
    EXPECT_EQ(fileNameOf("dir/"), "");
#ifdef _WIN32
    EXPECT_EQ(fileNameOf("C:\\pics\\a.bmp"), "a.bmp");
    EXPECT_EQ(fileNameOf("C:a.bmp"), "a.bmp");
#endif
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
    CliOptions options = toFolder({dir.file("a.bmp"), dir.file("b.bmp")}, dir.path());
    options.force = true;
    for (const FileJob& job : planJobs(options))
        EXPECT_NE(job.refusal.find("it is an input file"), std::string::npos) << job.refusal;

    // The same file under another spelling.
    CliOptions single;
    single.inputs = {dir.file("a.bmp")};
    single.outputFile = dir.path() + "/./a.bmp";
    single.force = true;
    EXPECT_NE(planJobs(single)[0].refusal.find("it is an input file"), std::string::npos);
}

TEST(OutputPlan, AnOutputPathTooLongForTheSystemIsRefused) {
    CliOptions options;
    options.inputs = {"a.bmp"};
    options.outputFile = std::string(300, 'x') + ".bmp";
    EXPECT_NE(planJobs(options)[0].refusal.find("longer than 259 bytes"), std::string::npos);
}
