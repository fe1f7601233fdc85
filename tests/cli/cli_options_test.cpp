/*
 * Hands argument lists to parseCommandLine inside the test's own process and checks the outcome,
 * the options and the error text; no tool is started and no picture is read. Tests either look at
 * single fields or flatten all the options into one line of text, which lets a table row hold its
 * whole expectation as a string. Valid forms come first, then the state that getopt and the
 * environment carry from one parse to the next, then usage errors and the help text. Parses share
 * that process-wide state, so a row may depend on the parser resetting itself after the row before
 * it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "support/environment.h"

namespace {

// What one parse left behind, kept together so that a test can print the error beside a failed
// check of the outcome or of an option.
struct Parsed {
    ParseOutcome outcome;
    CliOptions options;
    std::string error;
};

// Takes the arguments by value because it puts the program's name in front of them; the caller's
// list stays as it was and can be parsed again.
Parsed parse(std::vector<std::string> args) {
    // Arguments start at index 1, as in main. This must come before the pointers are collected,
    // since inserting moves the strings and would leave earlier pointers dangling. An empty list
    // still gives an argc of 1.
    args.insert(args.begin(), "tonvale-cli");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    Parsed p;
    // The pointers in argv reach into args, which goes when this function returns, so the options
    // must hold strings of their own for the tests to read them afterwards.
    p.outcome = parseCommandLine(static_cast<int>(argv.size()), argv.data(), &p.options, &p.error);
    return p;
}

// The parsed options in one line, so that a table row can state them all.
std::string summary(const CliOptions& o) {
    // The parts follow a fixed order, not that of the command line: "-fj2 a -do" reads "in a; -d
    // o; force; jobs 2". An expected string in a table has to keep to this order. Without inputs
    // the text starts with a bare "in", as in "in; help".
    std::string text = "in";
    for (const std::string& input : o.inputs) text += " " + input;
    if (!o.outputFile.empty()) text += "; -o " + o.outputFile;
    if (!o.outputDir.empty()) text += "; -d " + o.outputDir;
    if (o.force) text += "; force";
    // 0 stands for no -j given. It cannot hide a value from the user, as -j accepts 1 to 256.
    if (o.jobs) text += "; jobs " + std::to_string(o.jobs);
    // The switch decides, not the numbers, so a shift of zero still shows: "--hue 5" alone gives
    // "hsv 5 0 0".
    if (o.adjustment.on)
        text += "; hsv " + std::to_string(o.adjustment.hue) + " " + std::to_string(o.adjustment.saturation) +
                " " + std::to_string(o.adjustment.value);
    if (o.format != FORMAT_UNSET) text += o.format == FORMAT_PNG ? "; to png" : "; to bmp";
    // A level of 6 is what a parse without --png-level leaves, so it is not printed. A row that
    // gave 6 outright would look the same as one that gave no level; use another number to test
    // the option.
    if (o.pngLevel != 6) text += "; level " + std::to_string(o.pngLevel);
    if (!o.selection.keptColours.empty()) {
        text += "; keep";
        for (uint32_t colour : o.selection.keptColours) {
            // Exactly one space, six digits and the closing zero. The padding keeps leading zeros,
            // so 0x00ff00 comes out as " 00ff00"; a value above ffffff would be cut short.
            char hex[8];
            snprintf(hex, sizeof hex, " %06x", static_cast<unsigned>(colour));
            text += hex;
        }
    }
    // Ranges are printed as they were stored, in order and without sorting their ends, so 330-30
    // shows that a range wrapping through 0 was not turned round.
    if (!o.selection.hueRanges.empty()) text += "; hues";
    for (const HueRange& range : o.selection.hueRanges)
        text += " " + std::to_string(range.from) + "-" + std::to_string(range.to);
    if (o.keepPalette) text += "; keep palette";
    if (o.recursive) text += "; recursive";
    if (!o.suffix.empty()) text += "; suffix " + o.suffix;
    if (o.dryRun) text += "; dry run";
    if (o.quiet) text += "; quiet";
    if (o.help) text += "; help";
    if (o.version) text += "; version";
    return text;
}

}  // namespace

TEST(CliOptions, OneFileWithoutAdjustment) {
    Parsed p = parse({"in.bmp", "-o", "out.bmp"});
    // ASSERT rather than EXPECT: after a failed parse the fields below say nothing useful, so the
    // test ends here with the parser's message.
    ASSERT_EQ(p.outcome, PARSE_OK) << p.error;
    EXPECT_FALSE(p.options.adjustment.on);
    EXPECT_EQ(p.options.inputs, std::vector<std::string>{"in.bmp"});
    EXPECT_EQ(p.options.outputFile, "out.bmp");
    EXPECT_TRUE(p.options.outputDir.empty());
    EXPECT_FALSE(p.options.force);
    EXPECT_EQ(p.options.jobs, 0u);
}

// The row "--hue=0" matters most: all three shifts are zero and the adjustment is still on, so the
// parser has to note that an option was given and cannot work it out from the values.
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
        // The file names go behind the row's options, which keeps the rows short. The row is
        // const, hence the copy.
        args.insert(args.end(), {"in.bmp", "-o", "out.bmp"});
        Parsed p = parse(args);
        // args[1] exists even for a row of one argument, because the file names were added above:
        // "--value=+35" is traced as "--value=+35 in.bmp".
        SCOPED_TRACE(args[0] + " " + args[1]);
        ASSERT_EQ(p.outcome, PARSE_OK) << p.error;
        EXPECT_TRUE(p.options.adjustment.on);
        EXPECT_EQ(p.options.adjustment.hue, c.hue);
        EXPECT_EQ(p.options.adjustment.saturation, c.saturation);
        EXPECT_EQ(p.options.adjustment.value, c.value);
    }
}

// Inputs keep their order although options stand between them, and "--" ends the options, so
// "-c.bmp" is a file and not a group of short options.
TEST(CliOptions, ManyInputsToAFolder) {
    Parsed p = parse({"-j", "3", "a.bmp", "--force", "-d", "out", "b.bmp", "--", "-c.bmp"});
    ASSERT_EQ(p.outcome, PARSE_OK) << p.error;
    EXPECT_EQ(p.options.inputs, (std::vector<std::string>{"a.bmp", "b.bmp", "-c.bmp"}));
    EXPECT_EQ(p.options.outputDir, "out");
    EXPECT_TRUE(p.options.force);
    EXPECT_EQ(p.options.jobs, 3u);
}

// The forms GNU tools take: values joined to short options, grouped short
// options, unique abbreviations of long ones, options after the inputs.
TEST(CliOptions, GnuFormsOfTheOptions) {
    // In "-fj2", f takes no value, so j is read next and takes the rest, 2. An option that needs a
    // value takes the next argument whatever it looks like: "-o --" names a file "--". A full name
    // wins over a longer one that it begins: --keep is itself, while "--keep-" can be nothing but
    // --keep-palette.
    struct Case {
        std::vector<std::string> args;
        std::string parsed;
    } cases[] = {
        {{"-j4", "a", "-d", "o"}, "in a; -d o; jobs 4"},
        {{"-fj", "2", "a", "-d", "o"}, "in a; -d o; force; jobs 2"},
        {{"-fj2", "a", "-do"}, "in a; -d o; force; jobs 2"},
        {{"a", "-fo", "out.bmp"}, "in a; -o out.bmp; force"},
        {{"-oout.bmp", "a"}, "in a; -o out.bmp"},
        {{"--sat", "-20", "--hu=7", "--va", "+3", "a", "--out=b"}, "in a; -o b; hsv 7 -20 3"},
        {{"--fo", "--j", "3", "--di", "o", "a"}, "in a; -d o; force; jobs 3"},
        {{"--he"}, "in; help"},
        {{"--vers"}, "in; version"},
        {{"a", "b", "-d", "o", "--hue", "5", "c", "-f"}, "in a b c; -d o; force; hsv 5 0 0"},
        {{"-d", "o", "--", "-a.bmp", "--hue", "-", "--"}, "in -a.bmp --hue - --; -d o"},
        {{"-", "-o", "b"}, "in -; -o b"},
        {{"a", "-o", "--"}, "in a; -o --"},
        {{"a", "--output", "-f"}, "in a; -o -f"},
        // --to and --png-level have no short forms, and take no prefix
        // that --force or --dir had alone.
        {{"--to", "png", "a", "-o", "b"}, "in a; -o b; to png"},
        {{"--to=BMP", "a", "-d", "o"}, "in a; -d o; to bmp"},
        {{"--t", "Png", "--png-level", "9", "a", "-d", "o"}, "in a; -d o; to png; level 9"},
        {{"--p=0", "--fo", "--di", "o", "a"}, "in a; -d o; force; level 0"},
        // The batch options, and the prefixes they leave unique.
        {{"-rnq", "a", "-d", "o"}, "in a; -d o; recursive; dry run; quiet"},
        {{"--rec", "--dr", "--qu", "a", "-d", "o"}, "in a; -d o; recursive; dry run; quiet"},
        {{"--keep", "ff00FF", "--keep=#00ff00", "a", "-d", "o"}, "in a; -d o; keep ff00ff 00ff00"},
        {{"--keep-palette", "--keep-", "a", "-d", "o"}, "in a; -d o; keep palette"},
        {{"--only-hues", "330-30", "--on=0-359", "--only-hues=7-7", "a", "-d", "o"},
         "in a; -d o; hues 330-30 0-359 7-7"},
        {{"--su=_blue", "a", "-d", "o"}, "in a; -d o; suffix _blue"},
        {{"--hu", "5", "--sa", "1", "a", "-d", "o"}, "in a; -d o; hsv 5 1 0"},
    };
    // The checks here are EXPECT, so a failing row does not keep the later ones from running; the
    // expected summary serves as the row's name.
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        SCOPED_TRACE(c.parsed);
        EXPECT_EQ(p.outcome, PARSE_OK) << p.error;
        EXPECT_EQ(summary(p.options), c.parsed);
    }
}

// Options after the inputs stay options when POSIXLY_CORRECT asks getopt
// to stop at the first input.
TEST(CliOptions, PosixlyCorrectChangesNothing) {
    // Set before the parse, as getopt looks at the environment while it runs. A parser that obeyed
    // it would stop at "a" and take -fo, b, --hue and 9 for inputs as well.
    setEnvironment("POSIXLY_CORRECT", "1");
    Parsed p = parse({"a", "-fo", "b", "--hue", "9"});
    setEnvironment("POSIXLY_CORRECT", "");
    EXPECT_EQ(p.outcome, PARSE_OK) << p.error;
    EXPECT_EQ(summary(p.options), "in a; -o b; force; hsv 9 0 0");
}

// getopt keeps its place between calls; each parse starts afresh, also
// after one that stopped in the middle of a group of short options.
TEST(CliOptions, EachParseStartsAfresh) {
    // Mixes a long option, an input, a group with a joined value and a last option with its value,
    // so that a stale position in any of them would change the summary.
    const std::vector<std::string> args = {"--hue", "30", "a", "-fj3", "-o", "b"};
    const std::string expected = "in a; -o b; force; jobs 3; hsv 30 0 0";
    EXPECT_EQ(summary(parse(args).options), expected);
    // Stops at x with j still unread in the same argument. Were that place kept, the next parse
    // would go on inside the old group instead of at its own first argument.
    EXPECT_EQ(parse({"-fxj", "2", "a", "-o", "b"}).error, "unknown option -x");
    Parsed again = parse(args);
    EXPECT_EQ(again.outcome, PARSE_OK) << again.error;
    EXPECT_EQ(summary(again.options), expected);
    // The other way to stop early: the arguments run out while -o waits for its value. The same
    // good parse must follow this one too.
    EXPECT_EQ(parse({"a", "-o"}).error, "-o needs a value");
    EXPECT_EQ(summary(parse(args).options), expected);
}

// Help or version lifts the demand for an input and an output, which an empty command line fails
// with "no input file given". The last check adds a shift, which does not bring the demand back.
TEST(CliOptions, HelpAndVersionNeedNoFiles) {
    EXPECT_TRUE(parse({"--help"}).options.help);
    EXPECT_TRUE(parse({"-h"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
    EXPECT_EQ(parse({"--help", "--hue", "5"}).outcome, PARSE_OK);
}

// Messages use the option's full name even when it was abbreviated (--sat 101 speaks of
// --saturation), but keep the short or long form the user chose (-j or --jobs). The twenty-digit
// --value is too large for 64 bits and must end as a range error, not wrap to some accepted
// number. In "-r=1" the r is taken and "=" is then read as the next short option.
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
        {{"a"}, "give -o OUTPUT or -d DIR"},
        {{"a", "-o", "b", "-d", "c"}, "not both"},
        {{"a", "-o", "b", "--suffix", "_x"}, "--suffix names the outputs of -d DIR; -o names its file itself"},
        {{"a", "a2", "-o", "b"}, "use -d DIR for several inputs"},
        {{"a", "-o", "b", "-o", "c"}, "-o is given more than once"},
        {{"a", "-d", ""}, "-d needs a path"},
        {{"a", "-o"}, "-o needs a value"},
        {{"a", "-fd"}, "-d needs a value"},
        {{"-x", "a", "-o", "b"}, "unknown option -x"},
        {{"-fxo", "b", "a"}, "unknown option -x"},
        {{"-j0", "a", "-d", "o"}, "-j takes a whole number from 1 to 256, not '0'"},
        {{"--sat", "101", "a", "-o", "b"}, "--saturation takes a whole number from -100 to 100, not '101'"},
        {{"--j=0", "a", "-d", "o"}, "--jobs takes a whole number from 1 to 256"},
        {{"--he=x"}, "--help takes no value"},
        {{"--frob=1", "a", "-o", "b"}, "unknown option --frob"},
        {{"--h", "5", "a", "-o", "b"}, "ambiguous option --h (could be --hue or --help)"},
        {{"--v=5", "a", "-o", "b"}, "ambiguous option --v (could be --value or --version)"},
        {{"--huey", "5", "a", "-o", "b"}, "unknown option --huey"},
        {{"--=5", "a", "-o", "b"}, "unknown option --"},
        {{"--to", "jpeg", "a", "-o", "b"}, "--to takes bmp or png, not 'jpeg'"},
        {{"--to", "", "a", "-o", "b"}, "--to takes bmp or png, not ''"},
        {{"a", "-o", "b", "--to"}, "--to needs a value"},
        {{"--png-level", "10", "a", "-o", "b"}, "--png-level takes a whole number from 0 to 9, not '10'"},
        {{"--png-level=-1", "a", "-o", "b"}, "--png-level takes a whole number from 0 to 9"},
        {{"--d", "o", "a"}, "ambiguous option --d (could be --dir or --dry-run)"},
        {{"--k", "ff00ff", "a", "-d", "o"}, "ambiguous option --k (could be --keep or --keep-palette)"},
        {{"--kee=ff00ff", "a", "-d", "o"}, "ambiguous option --kee (could be --keep or --keep-palette)"},
        {{"--o", "b", "a"}, "ambiguous option --o (could be --output or --only-hues)"},
        {{"--s", "5", "a", "-o", "b"}, "ambiguous option --s (could be --saturation or --suffix)"},
        {{"--keep", "f0f0f", "a", "-d", "o"}, "--keep takes a colour as RRGGBB in hexadecimal (ff00ff), not 'f0f0f'"},
        {{"--keep", "ff00ff0", "a", "-d", "o"}, "not 'ff00ff0'"},
        {{"--keep", "#gg0000", "a", "-d", "o"}, "not '#gg0000'"},
        {{"--keep", "##ff000", "a", "-d", "o"}, "not '##ff000'"},
        {{"--keep=", "a", "-d", "o"}, "--keep takes a colour"},
        {{"a", "-d", "o", "--keep"}, "--keep needs a value"},
        {{"--only-hues", "0-360", "a", "-d", "o"},
         "--only-hues takes a range of whole degrees FROM-TO, each from 0 to 359 (330-30 wraps through 0), not '0-360'"},
        {{"--only-hues", "10", "a", "-d", "o"}, "not '10'"},
        {{"--only-hues", "-10-20", "a", "-d", "o"}, "not '-10-20'"},
        {{"--only-hues", "10-+20", "a", "-d", "o"}, "not '10-+20'"},
        {{"--only-hues", "10-", "a", "-d", "o"}, "not '10-'"},
        {{"--only-hues", "10-20-30", "a", "-d", "o"}, "not '10-20-30'"},
        {{"--only-hues", "a-b", "a", "-d", "o"}, "not 'a-b'"},
        {{"--suffix", "", "a", "-d", "o"}, "--suffix takes text for a file name, without / or \\, not ''"},
        {{"--suffix", "x/y", "a", "-d", "o"}, "not 'x/y'"},
        {{"--suffix", "x\\y", "a", "-d", "o"}, "not 'x\\y'"},
        {{"--suffix", "a", "--suffix", "b", "x", "-d", "o"}, "--suffix is given more than once"},
        {{"-r=1", "a", "-d", "o"}, "unknown option -="},
        {{"--dry-run=yes", "a", "-d", "o"}, "--dry-run takes no value"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(p.outcome, PARSE_USAGE_ERROR);
        // Looks for a part of the error, so a row may state just the piece that matters to it,
        // such as the quoted value. The full error is printed on a mismatch.
        EXPECT_NE(p.error.find(c.message), std::string::npos) << p.error;
    }
}

// Some pieces include a line break, so they also fix where the help text wraps: moving "per pixel"
// to another line, or adding words after "--only-hues FROM-TO", fails here although no option
// changed.
TEST(CliOptions, UsageTextNamesEveryOptionAndTheDepthsRead) {
    const std::string text = usageText();
    for (const char* option : {"--hue DEG", "--saturation PCT", "--value PCT", "-o, --output",
                               "-d, --dir", "-f, --force", "-j, --jobs N", "--help", "--version",
                               "--to FORMAT", "--png-level N", "--keep RRGGBB", "--only-hues FROM-TO\n", "--keep-palette",
                               "-r, --recursive", "--suffix TEXT", "-n, --dry-run", "-q, --quiet",
                               "-r FOLDER... -d DIR", "--keep=ff00ff", "330-30 wraps through 0", "ambiguous", "PNG pictures (up to 8 bits a channel",
                               "0..359", "-100..100", "Exit status", "-fj 2", "-j4", "--hue=120", "unique prefix",
                               "BMP pictures (8, 16, 24 or 32 bits\nper pixel)"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}
