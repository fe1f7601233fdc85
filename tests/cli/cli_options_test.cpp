#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_options.h"

namespace {

struct Parsed {
    ParseOutcome outcome;
    CliOptions options;
    std::string error;
};

Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "tonvale-cli");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    Parsed p;
    p.outcome = parseCommandLine(static_cast<int>(argv.size()), argv.data(), &p.options, &p.error);
    return p;
}

}  // namespace

TEST(CliOptions, OneFileWithoutAdjustment) {
    Parsed p = parse({"in.bmp", "-o", "out.bmp"});
    ASSERT_EQ(p.outcome, PARSE_OK) << p.error;
    EXPECT_FALSE(p.options.adjustment.on);
    EXPECT_EQ(p.options.inputs, std::vector<std::string>{"in.bmp"});
    EXPECT_EQ(p.options.outputFile, "out.bmp");
    EXPECT_TRUE(p.options.outputDir.empty());
    EXPECT_FALSE(p.options.force);
    EXPECT_EQ(p.options.jobs, 0u);
}

TEST(CliOptions, AnyShiftSwitchesTheAdjustmentOnWithTheOthersZero) {
    struct Case {
        std::vector<std::string> args;
        int hue, saturation, value;
    } cases[] = {
        {{"--hue", "120"}, 120, 0, 0},
        {{"--saturation", "-20"}, 0, -20, 0},
        {{"--value=+35"}, 0, 0, 35},
        {{"--hue=0"}, 0, 0, 0},
        {{"--hue", "359", "--saturation", "100", "--value", "-100"}, 359, 100, -100},
        {{"--hue", "10", "--hue", "20"}, 20, 0, 0},  // the last one counts
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"in.bmp", "-o", "out.bmp"});
        Parsed p = parse(args);
        SCOPED_TRACE(args[0] + " " + args[1]);
        ASSERT_EQ(p.outcome, PARSE_OK) << p.error;
        EXPECT_TRUE(p.options.adjustment.on);
        EXPECT_EQ(p.options.adjustment.hue, c.hue);
        EXPECT_EQ(p.options.adjustment.saturation, c.saturation);
        EXPECT_EQ(p.options.adjustment.value, c.value);
    }
}

TEST(CliOptions, ManyInputsToAFolder) {
    Parsed p = parse({"-j", "3", "a.bmp", "--force", "-d", "out", "b.bmp", "--", "-c.bmp"});
    ASSERT_EQ(p.outcome, PARSE_OK) << p.error;
    EXPECT_EQ(p.options.inputs, (std::vector<std::string>{"a.bmp", "b.bmp", "-c.bmp"}));
    EXPECT_EQ(p.options.outputDir, "out");
    EXPECT_TRUE(p.options.force);
    EXPECT_EQ(p.options.jobs, 3u);
}

TEST(CliOptions, HelpAndVersionNeedNoFiles) {
    EXPECT_TRUE(parse({"--help"}).options.help);
    EXPECT_TRUE(parse({"-h"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
    EXPECT_EQ(parse({"--help", "--hue", "5"}).outcome, PARSE_OK);
}

TEST(CliOptions, UsageErrorsNameTheOptionAndItsRange) {
    struct Case {
        std::vector<std::string> args;
        std::string message;  // part of the error
    } cases[] = {
        {{"--hue", "360", "a", "-o", "b"}, "--hue takes a whole number from 0 to 359, not '360'"},
        {{"--hue", "-1", "a", "-o", "b"}, "--hue takes a whole number from 0 to 359"},
        {{"--hue", "12x", "a", "-o", "b"}, "not '12x'"},
        {{"--hue", "", "a", "-o", "b"}, "--hue takes a whole number"},
        {{"--hue", "1.5", "a", "-o", "b"}, "not '1.5'"},
        {{"--saturation", "101", "a", "-o", "b"}, "--saturation takes a whole number from -100 to 100"},
        {{"--saturation=-101", "a", "-o", "b"}, "--saturation takes a whole number from -100 to 100"},
        {{"--value", "99999999999999999999", "a", "-o", "b"}, "--value takes a whole number from -100 to 100"},
        {{"--value", "-", "a", "-o", "b"}, "--value takes a whole number"},
        {{"a", "-o", "b", "--value"}, "--value needs a value"},
        {{"-j", "0", "a", "-d", "o"}, "-j takes a whole number from 1 to 256, not '0'"},
        {{"--jobs=x", "a", "-d", "o"}, "--jobs takes a whole number from 1 to 256"},
        {{"--frobnicate", "a", "-o", "b"}, "unknown option --frobnicate"},
        {{"--force=yes", "a", "-o", "b"}, "--force takes no value"},
        {{}, "no input file given"},
        {{"-o", "b"}, "no input file given"},
        {{"a"}, "give -o OUTPUT.bmp or -d DIR"},
        {{"a", "-o", "b", "-d", "c"}, "not both"},
        {{"a", "a2", "-o", "b"}, "use -d DIR for several inputs"},
        {{"a", "-o", "b", "-o", "c"}, "-o is given more than once"},
        {{"a", "-d", ""}, "-d needs a path"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(p.outcome, PARSE_USAGE_ERROR);
        EXPECT_NE(p.error.find(c.message), std::string::npos) << p.error;
    }
}

TEST(CliOptions, UsageTextNamesEveryOptionAndTheDepthsRead) {
    const std::string text = usageText();
    for (const char* option : {"--hue DEG", "--saturation PCT", "--value PCT", "-o, --output",
                               "-d, --dir", "-f, --force", "-j, --jobs N", "--help", "--version",
                               "0..359", "-100..100", "Exit status",
                               "BMP pictures (8, 16, 24 or 32 bits\nper pixel)"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}
