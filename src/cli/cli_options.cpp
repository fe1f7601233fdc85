/*
 * Turns a command line into CliOptions, or into one line of text saying what is wrong with it.
 * OPTION_NAMES feeds both tables that getopt_long reads, and optionForCode leads each answer back
 * to its row, whose kind picks the setter in applyOption. Setters judge one value at a time;
 * checkTargets judges inputs and outputs together once all arguments are read. The parse runs on
 * getopt's global variables (optind, opterr, optarg, optopt), so two parses must not overlap.
 */
#include "cli/cli_options.h"

#include <getopt.h>

#include "cli/depth_list.h"

namespace {

// The most that --jobs accepts. parseWholeNumber gives up on numbers above 1000000, so a limit
// raised beyond that would have no effect.
const unsigned MAX_JOBS = 256;

// Both ends belong to the range: {0, 359} takes 0 and 359 and refuses 360.
struct Range {
    long low, high;
};

// A whole decimal number with an optional sign and nothing else, inside
// range. Written by hand so that "12x", "", " 5" and "1e2" are refused and
// nothing can overflow.
bool parseWholeNumber(const std::string& text, Range range, long* out) {
    size_t i = 0;
    bool negative = false;
    // Either sign is stepped over, but only '-' sets negative, so "+5" reads as 5.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Nothing is left to read: the text was empty or a sign alone.
    if (i == text.size()) return false;
    long magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        magnitude = magnitude * 10 + (text[i] - '0');
        // Checked after each digit, so the product above starts from at most 1000000 and reaches
        // at most 10000009, which fits a 32-bit long. Leading zeros do no harm: "007" is 7.
        if (magnitude > 1000000) return false;  // far outside every range
    }
    const long value = negative ? -magnitude : magnitude;
    // The sign is applied before the comparison, so "-100" passes {-100, 100} and fails {0, 359}.
    // A refused number leaves out as it was.
    if (value < range.low || value > range.high) return false;
    *out = value;
    return true;
}

// What one option does with its value.
enum OptionKind { OPT_HUE, OPT_SATURATION, OPT_VALUE, OPT_OUTPUT, OPT_DIR, OPT_JOBS, OPT_FORCE,
                  OPT_TO, OPT_PNG_LEVEL, OPT_KEEP, OPT_ONLY_HUES, OPT_KEEP_PALETTE, OPT_RECURSIVE,
                  OPT_SUFFIX, OPT_DRY_RUN, OPT_QUIET, OPT_HELP, OPT_VERSION };

// One row of the table below. takesValue decides what getopt_long expects after the option and
// also how a refusal is worded.
struct OptionName {
    const char* longName;  // without the leading "--"
    char shortName;        // 0 when there is none
    bool takesValue;
    OptionKind kind;
};

// A row's place is its long option's code, worked out from the index wherever it is needed, so
// rows may be moved freely. A new row also needs its kind, a case in applyOption and its lines in
// usageText.
const OptionName OPTION_NAMES[] = {
    {"hue", 0, true, OPT_HUE},         {"saturation", 0, true, OPT_SATURATION},
    {"value", 0, true, OPT_VALUE},     {"output", 'o', true, OPT_OUTPUT},
    {"dir", 'd', true, OPT_DIR},       {"jobs", 'j', true, OPT_JOBS},
    {"force", 'f', false, OPT_FORCE},  {"to", 0, true, OPT_TO},
    {"png-level", 0, true, OPT_PNG_LEVEL}, {"keep", 0, true, OPT_KEEP},
    {"only-hues", 0, true, OPT_ONLY_HUES}, {"keep-palette", 0, false, OPT_KEEP_PALETTE},
    {"recursive", 'r', false, OPT_RECURSIVE}, {"suffix", 0, true, OPT_SUFFIX},
    {"dry-run", 'n', false, OPT_DRY_RUN}, {"quiet", 'q', false, OPT_QUIET},
    {"help", 'h', false, OPT_HELP},    {"version", 0, false, OPT_VERSION},
};
const size_t OPTION_COUNT = sizeof OPTION_NAMES / sizeof OPTION_NAMES[0];

// getopt_long answers a long option with LONG_CODE + its index in
// OPTION_NAMES and a short one with its letter.
const int LONG_CODE = 256;
// What getopt answers for such an argument when the letters begin with "-". No option letter has
// this value, and the long codes start above every letter, so the three sorts of answer cannot be
// confused.
const int INPUT_CODE = 1;  // a non-option argument, in order

// Finds the row for an answer of getopt_long or for optopt. --output is row 3, so 259 leads to it,
// and so does 'o' from -o.
const OptionName* optionForCode(int code) {
    for (size_t i = 0; i < OPTION_COUNT; ++i) {
        const OptionName& option = OPTION_NAMES[i];
        // A row without a letter holds 0 there, and getopt_long sets optopt to 0 for a long name
        // it does not know. Without the test of shortName such a name would be taken for the first
        // row that has no letter.
        if (code == LONG_CODE + static_cast<int>(i) || (option.shortName && code == option.shortName))
            return &option;
    }
    // Also the answer for '?' and ':', which are no option's letter; parseCommandLine takes null
    // as the sign of a refusal.
    return nullptr;
}

// "-" first: every input comes back in order as INPUT_CODE, whatever
// POSIXLY_CORRECT says, so inputs and options mix freely. ":" next: a
// missing value comes back as ':', and getopt prints nothing itself.
std::string shortOptionLetters() {
    std::string letters = "-:";
    // The letters come out in table order, with ':' after each one that takes a value:
    // "-:o:d:j:frnqh".
    for (const OptionName& option : OPTION_NAMES) {
        if (!option.shortName) continue;
        letters += option.shortName;
        if (option.takesValue) letters += ':';
    }
    return letters;
}

// The third field, flag, is null in each row, which makes getopt_long return the fourth, the row's
// code, instead of storing it somewhere. The names point at string literals, so the table stays
// good after this returns.
std::vector<struct option> longOptionTable() {
    std::vector<struct option> table;
    for (size_t i = 0; i < OPTION_COUNT; ++i)
        table.push_back({OPTION_NAMES[i].longName, OPTION_NAMES[i].takesValue ? required_argument : no_argument,
                         nullptr, LONG_CODE + static_cast<int>(i)});
    // getopt_long is given no count and stops at this row of zeros.
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

// A copy of argv that getopt_long may write to: its signature lets it
// reorder the array.
class ArgumentCopy {
public:
    // The strings are all in place before the first pointer is taken. The pointers lead into them,
    // so texts must not grow or change afterwards.
    ArgumentCopy(int argc, const char* const* argv) : texts(argv, argv + argc) {
        for (std::string& text : texts) pointers.push_back(&text[0]);
        // Ends the array as argv itself ends; count leaves it out.
        pointers.push_back(nullptr);
    }
    int count() const { return static_cast<int>(texts.size()); }
    char** values() { return pointers.data(); }
    // Reads the strings and not the pointers, so an index means the user's own order whatever
    // getopt_long does to its array.
    const std::string& at(int index) const { return texts[static_cast<size_t>(index)]; }

private:
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

// compare stops at the end of a short argument, so "" and "-" are simply unequal to "--".
bool isLongForm(const std::string& argument) { return argument.compare(0, 2, "--") == 0; }

// The option's full name in the form the user wrote it, long or short:
// "--saturation" also for "--sat", "-o" also inside "-fo".
std::string shownName(const OptionName& option, const std::string& argument) {
    if (isLongForm(argument)) return std::string("--") + option.longName;
    // getopt_long takes long names only after "--", so an option matched in any other argument was
    // matched by its letter, and shortName is not 0 here.
    return std::string("-") + option.shortName;
}

// "--name" of "--name=value".
std::string writtenLongName(const std::string& argument) {
    // Without '=' find returns npos, and substr then takes the whole argument.
    return argument.substr(0, argument.find('='));
}

// The long options that written ("--sat") is an abbreviation of; none for
// a bare "--" before "=".
std::vector<std::string> longNamesStartingWith(const std::string& written) {
    // Drops the "--", which the caller has already found there.
    const std::string prefix = written.substr(2);
    std::vector<std::string> names;
    if (prefix.empty()) return names;
    // "--s" gives --saturation and --suffix. A whole name gets no preference here: "--keep" would
    // give --keep-palette too, but getopt_long accepts an exact name itself, so it does not arrive
    // as unknown.
    for (const OptionName& option : OPTION_NAMES)
        if (std::string(option.longName).compare(0, prefix.size(), prefix) == 0)
            names.push_back(std::string("--") + option.longName);
    return names;
}

// An option getopt_long did not know: a long name matching none or several
// of ours, or a letter we do not have.
std::string unknownOptionError(const std::string& argument, int letter) {
    // In a group such as "-fx" the argument holds known letters too, so the error names the one
    // letter that getopt stopped at.
    if (!isLongForm(argument)) return "unknown option -" + std::string(1, static_cast<char>(letter));
    const std::string written = writtenLongName(argument);
    const std::vector<std::string> candidates = longNamesStartingWith(written);
    // Two or more matches make a name ambiguous; with none it is unknown.
    if (candidates.size() < 2) return "unknown option " + written;
    std::string error = "ambiguous option " + written + " (could be ";
    // The last name is joined with " or " and those between with commas: two read "A or B", three
    // "A, B or C".
    for (size_t i = 0; i < candidates.size(); ++i)
        error += (i == 0 ? "" : i + 1 == candidates.size() ? " or " : ", ") + candidates[i];
    return error + ")";
}

// What getopt_long's '?' or ':' means. optopt names the option when one was
// matched: its value is missing, or it was given one it does not take.
std::string refusedOptionError(const std::string& argument, int letterOrCode) {
    // For an option that was matched, optopt holds its letter or its long code. "--jobs" at the
    // end of the line leaves 261, its row 5, and becomes "--jobs needs a value".
    const OptionName* option = optionForCode(letterOrCode);
    if (!option) return unknownOptionError(argument, letterOrCode);
    // takesValue tells the two refusals apart: an option that takes a value can only lack it, and
    // one that takes none can only have been given one, as in "--force=1".
    return shownName(*option, argument) + (option->takesValue ? " needs a value" : " takes no value");
}

// Names the option, its range and the text in the error: "--hue takes a whole number from 0 to
// 359, not '360'". out changes only on success.
bool setNumber(const std::string& shown, const std::string& text, Range range, long* out, std::string* error) {
    if (parseWholeNumber(text, range, out)) return true;
    *error = shown + " takes a whole number from " + std::to_string(range.low) + " to " +
             std::to_string(range.high) + ", not '" + text + "'";
    return false;
}

// Shared by hue, saturation and value. A repeated option is no error: the later number replaces
// the earlier one.
bool setShift(const std::string& shown, const std::string& text, Range range, int* field,
              CliOptions* options, std::string* error) {
    long number = 0;
    if (!setNumber(shown, text, range, &number, error)) return false;
    *field = static_cast<int>(number);
    // Set by the option being there, not by its number, so "--hue 0" turns the adjustment on as
    // well.
    options->adjustment.on = true;
    return true;
}

// Shared by -o and -d, each of which may be given once.
bool setPath(const std::string& shown, const std::string& text, std::string* field,
             std::string* error) {
    // An empty field stands for "not given yet", so there is no separate flag to keep.
    if (!field->empty()) {
        *error = shown + " is given more than once";
        return false;
    }
    // An empty path would look like no path at all to the test above and to checkTargets, so it is
    // refused here.
    if (text.empty()) {
        *error = shown + " needs a path";
        return false;
    }
    *field = text;
    return true;
}

// --to's value: the name of a format, in any case.
bool setFormat(const std::string& shown, const std::string& text, CliOptions* options, std::string* error) {
    // The lower-case form is a copy, so that the error can quote the value as it was typed.
    std::string name = text;
    // Folds A to Z only, without the C library's functions, so the result does not depend on the
    // locale.
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (name == "bmp" || name == "png") {
        options->format = name == "bmp" ? FORMAT_BMP : FORMAT_PNG;
        return true;
    }
    *error = shown + " takes bmp or png, not '" + text + "'";
    return false;
}

// Gives 0 to 15, or -1 for any other character, which the caller must test before it uses the
// digit.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// --keep's value: RRGGBB or #RRGGBB, six hexadecimal digits in any case.
bool addKeptColour(const std::string& shown, const std::string& text, CliOptions* options, std::string* error) {
    // The index of the first digit: 1 behind a '#', else 0.
    const size_t start = !text.empty() && text[0] == '#' ? 1 : 0;
    uint32_t colour = 0;
    // The length is settled first, so the loop handles exactly six digits and colour needs no more
    // than 24 bits.
    bool valid = text.size() == start + 6;
    for (size_t i = start; valid && i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        valid = digit >= 0;
        // Each digit moves the earlier ones up four bits, so red ends highest: "#0a0B10" gives
        // 0x0A0B10. After a bad character the -1 spoils colour, but valid is already false, so the
        // loop ends and the value is dropped.
        colour = colour << 4 | static_cast<uint32_t>(digit);
    }
    if (!valid) {
        *error = shown + " takes a colour as RRGGBB in hexadecimal (ff00ff), not '" + text + "'";
        return false;
    }
    // Colours add up over repeated options, in the order given; one given twice is stored twice.
    options->selection.keptColours.push_back(colour);
    return true;
}

// One end of a hue range: digits only, 0..359.
bool parseDegree(const std::string& text, long* out) {
    // parseWholeNumber would accept a sign, so the first character must be a digit: "+5" and "-0"
    // are refused here.
    return !text.empty() && text[0] >= '0' && text[0] <= '9' && parseWholeNumber(text, {0, 359}, out);
}

// --only-hues's value: FROM-TO in whole degrees.
bool addHueRange(const std::string& shown, const std::string& text, CliOptions* options, std::string* error) {
    // The first dash divides the text. In "10-20-30" the second part is "20-30" and in "10--20" it
    // is "-20", and parseDegree refuses both.
    const size_t dash = text.find('-');
    long from = 0, to = 0;
    // The missing dash is tested first, because npos + 1 is 0 and the second part would then be
    // the whole text.
    if (dash == std::string::npos || !parseDegree(text.substr(0, dash), &from) ||
        !parseDegree(text.substr(dash + 1), &to)) {
        *error = shown + " takes a range of whole degrees FROM-TO, each from 0 to 359 (330-30 wraps through 0), not '" +
                 text + "'";
        return false;
    }
    // The ends are stored as written, not sorted: "330-30" becomes {330, 30}, and the order is
    // what marks it as running through 0.
    options->selection.hueRanges.push_back({static_cast<int>(from), static_cast<int>(to)});
    return true;
}

// --suffix's value: part of a file name, so no folder separator.
bool setSuffix(const std::string& shown, const std::string& text, CliOptions* options, std::string* error) {
    // As in setPath, an empty field means that the option has not come yet, which is also why
    // empty text is refused below.
    if (!options->suffix.empty()) {
        *error = shown + " is given more than once";
        return false;
    }
    // Both separators are refused on every system, so a command line means the same on each.
    if (text.empty() || text.find_first_of("/\\") != std::string::npos) {
        *error = shown + " takes text for a file name, without / or \\, not '" + text + "'";
        return false;
    }
    options->suffix = text;
    return true;
}

// Carries out one option; shown is its name for errors, in the user's own form. False ends the
// parse, and each setter that returns it has put the reason in error. The plain switches ignore
// text and may be repeated.
bool applyOption(OptionKind kind, const std::string& shown, const std::string& text,
                 CliOptions* options, std::string* error) {
    switch (kind) {
        case OPT_HUE: return setShift(shown, text, {0, 359}, &options->adjustment.hue, options, error);
        case OPT_SATURATION:
            return setShift(shown, text, {-100, 100}, &options->adjustment.saturation, options, error);
        case OPT_VALUE: return setShift(shown, text, {-100, 100}, &options->adjustment.value, options, error);
        case OPT_OUTPUT: return setPath(shown, text, &options->outputFile, error);
        case OPT_DIR: return setPath(shown, text, &options->outputDir, error);
        case OPT_JOBS: {
            long jobs = 0;
            // The range starts at 1, so the conversion to unsigned below cannot meet a negative
            // number, and zero jobs cannot be asked for.
            if (!setNumber(shown, text, {1, MAX_JOBS}, &jobs, error)) return false;
            options->jobs = static_cast<unsigned>(jobs);
            return true;
        }
        case OPT_TO: return setFormat(shown, text, options, error);
        case OPT_PNG_LEVEL: {
            long level = 0;
            // 0 to 9 are zlib's own compression levels.
            if (!setNumber(shown, text, {0, 9}, &level, error)) return false;
            options->pngLevel = static_cast<int>(level);
            return true;
        }
        case OPT_KEEP: return addKeptColour(shown, text, options, error);
        case OPT_ONLY_HUES: return addHueRange(shown, text, options, error);
        case OPT_SUFFIX: return setSuffix(shown, text, options, error);
        case OPT_KEEP_PALETTE: options->keepPalette = true; return true;
        case OPT_RECURSIVE: options->recursive = true; return true;
        case OPT_DRY_RUN: options->dryRun = true; return true;
        case OPT_QUIET: options->quiet = true; return true;
        case OPT_FORCE: options->force = true; return true;
        case OPT_HELP: options->help = true; return true;
        case OPT_VERSION: options->version = true; return true;
    }
    // Every kind listed returns inside the switch. A kind added without a case would end here, as
    // a usage error with nothing written to error.
    return false;
}

// The combination of inputs and outputs, once every argument is read.
bool checkTargets(const CliOptions& options, std::string* error) {
    // The checks run in order and the first that fails is the one reported; those below rely on
    // there being at least one input.
    if (options.inputs.empty()) {
        *error = "no input file given";
        return false;
    }
    const bool toFile = !options.outputFile.empty();
    const bool toDir = !options.outputDir.empty();
    // Equal means both or neither, and toFile then tells which of the two to report.
    if (toFile == toDir) {
        *error = toFile ? "give either -o or -d, not both" : "give -o OUTPUT or -d DIR";
        return false;
    }
    // There is an input by now, so this means two or more.
    if (toFile && options.inputs.size() != 1) {
        *error = "-o writes one file; use -d DIR for several inputs";
        return false;
    }
    if (toFile && !options.suffix.empty()) {
        *error = "--suffix names the outputs of -d DIR; -o names its file itself";
        return false;
    }
    return true;
}

}  // namespace

// Reads from left to right and stops at the first argument it refuses, so a --help after a bad
// option is not seen. On a usage error options keeps what was read before it, and the caller
// should use only error.
ParseOutcome parseCommandLine(int argc, const char* const* argv, CliOptions* options,
                              std::string* error) {
    *options = CliOptions();
    // Must live as long as the loop, since optarg points into its strings.
    ArgumentCopy args(argc, argv);
    const std::string letters = shortOptionLetters();
    const std::vector<struct option> longOptions = longOptionTable();
    // optind 0 starts getopt afresh (glibc and mingw-w64 both), so that a
    // second parse in one process reads its own arguments.
    optind = 0;
    // Keeps getopt from printing; refusals reach the caller through error alone.
    opterr = 0;
    for (;;) {
        // Noted before the call, because getopt_long moves optind past what it reads: for "-o x"
        // at 1 it stands at 3 afterwards. It is 0 only before the first call, when argument 1 is
        // next. Within a group such as "-fo" it stays until the last letter is read.
        const int current = optind > 0 ? optind : 1;  // the argument being read
        const int code = getopt_long(args.count(), args.values(), letters.c_str(), longOptions.data(), nullptr);
        // Either the arguments are used up or "--" was met; optind then stands at the first one
        // not read.
        if (code == -1) break;
        if (code == INPUT_CODE) {
            options->inputs.push_back(optarg);
            continue;
        }
        const OptionName* option = optionForCode(code);
        // '?' or ':': an unknown or ambiguous name, a missing value or an unwanted one. optopt has
        // the details.
        if (!option) {
            *error = refusedOptionError(args.at(current), optopt);
            return PARSE_USAGE_ERROR;
        }
        // For an option that takes none optarg is null, and a string must not be built from that.
        // One that takes a value has it here, since a missing one came back as ':'.
        const std::string value = option->takesValue ? optarg : "";
        if (!applyOption(option->kind, shownName(*option, args.at(current)), value, options, error))
            return PARSE_USAGE_ERROR;
    }
    // Everything after "--" is an input.
    for (int i = optind; i < args.count(); ++i) options->inputs.push_back(args.at(i));
    // Neither needs an input or an output, so "--help" alone is a good command line. Wrong options
    // are still refused, as the loop above has already run.
    if (options->help || options->version) return PARSE_OK;
    return checkTargets(*options, error) ? PARSE_OK : PARSE_USAGE_ERROR;
}

// The names, ranges and defaults in the text are written by hand, so a change to OPTION_NAMES or
// to a limit in applyOption has to be repeated here. The bit depths alone are filled in, by
// depthList.
std::string usageText() {
    return "Usage: tonvale-cli [options] INPUT -o OUTPUT.bmp|OUTPUT.png\n"
           "       tonvale-cli [options] INPUT... -d DIR\n"
           "       tonvale-cli [options] -r FOLDER... -d DIR\n"
           "\n"
           "Adjusts hue, saturation and value of BMP pictures (" + depthList(" or ") + " bits\n"
           "per pixel) and PNG pictures (up to 8 bits a channel, any colour type) and\n"
           "saves each as an uncompressed 24-bit BMP, byte for byte as Tonvale saves\n"
           "it, or as a PNG. Without --hue, --saturation or --value the pictures are\n"
           "only converted.\n"
           "\n"
           "Options:\n"
           "  --hue DEG           turn every hue by DEG degrees (0..359)\n"
           "  --saturation PCT    add PCT per cent to every saturation (-100..100)\n"
           "  --value PCT         add PCT per cent to every value (-100..100)\n"
           "  --keep RRGGBB       leave pixels of this colour as they are (--keep=ff00ff,\n"
           "                      or quoted '#ff00ff'); may be given more than once\n"
           "  --only-hues FROM-TO\n"
           "                      adjust only pixels with some saturation whose whole\n"
           "                      hue lies in FROM..TO degrees (0..359, both ends in;\n"
           "                      330-30 wraps through 0); given more than once, a\n"
           "                      pixel in any of the ranges is adjusted\n"
           "  --keep-palette      write an 8-bit BMP as an 8-bit BMP (or a palette PNG),\n"
           "                      the same indices with its colour table adjusted\n"
           "  -o, --output FILE   write the one input to FILE: a PNG if its name ends\n"
           "                      in .png (any case), else a BMP\n"
           "  -d, --dir DIR       write each input to DIR, an existing folder, under its\n"
           "                      own file name and in its own format\n"
           "  -r, --recursive     take a folder among the inputs for every BMP and PNG\n"
           "                      file below it (by extension, any case), in the byte\n"
           "                      order of their paths; hidden files and folders, links\n"
           "                      to folders and DIR itself are left out; its tree is\n"
           "                      made again as DIR/FOLDER'S NAME/... (folders made as\n"
           "                      files go in); a folder needs -r and -d, not -o\n"
           "      --suffix TEXT   with -d, put TEXT before each output's extension (a.png\n"
           "                      is written as a_TEXT.png with --suffix _TEXT), so that\n"
           "                      DIR may be the inputs' own folder\n"
           "      --to FORMAT     write every output as bmp or png, whatever -o's name\n"
           "                      says; with -d the names take its extension\n"
           "      --png-level N   zlib's compression level for PNG outputs (0..9,\n"
           "                      default 6)\n"
           "  -f, --force         replace output files that already exist (a device or\n"
           "                      FIFO is written into, with or without it)\n"
           "  -n, --dry-run       check every input and print INPUT -> OUTPUT for each\n"
           "                      file that would be written; write nothing, make no\n"
           "                      folder\n"
           "  -q, --quiet         print nothing but errors (no progress, no totals)\n"
           "  -j, --jobs N        convert N files at a time (default: one per processor)\n"
           "  -h, --help          show this text and exit\n"
           "      --version       show the version and exit\n"
           "\n"
           "Options may come before or after the inputs; \"--\" ends them. Short options\n"
           "group (-fj 2, -fo OUT.bmp) and take values joined (-j4); long ones take them\n"
           "after \"=\" too (--hue=120) and may be shortened to any unique prefix (--sat).\n"
           "Some short prefixes name two options and are refused as ambiguous: --d\n"
           "(--dir, --dry-run), --k to --kee (--keep, --keep-palette), --o (--output,\n"
           "--only-hues) and --s (--saturation, --suffix); --keep is only taken whole.\n"
           "\n"
           "An input is a BMP or a PNG by its first bytes, whatever its name. A PNG\n"
           "written as PNG keeps its kind where it can: a palette stays a palette (each\n"
           "entry adjusted), alpha is kept as it is, grey stays grey unless adjusted,\n"
           "and its colour profile, gamma, resolution, Exif and text chunks are copied.\n"
           "Written as BMP, its alpha is dropped.\n"
           "\n"
           "An input file is never written over. Each output is written to a temporary\n"
           "file beside it (named ~tv and 10 random letters and digits while it needs a\n"
           "name) and takes its place only when complete; without --force a file that\n"
           "appears there meanwhile is kept. A batch of more than one file ends with a\n"
           "line of totals, as \"tonvale-cli: 4 files written, 1 failed\".\n"
           "\n"
           "Exit status:\n"
           "  0    every file was written (with --dry-run: every input passed its check)\n"
           "  1    any file failed (the others are still written), or DIR is not a folder\n"
           "  2    usage error\n"
           "  129, 130, 143\n"
           "       stopped by SIGHUP, SIGINT (Ctrl+C) or SIGTERM, as the shell shows it:\n"
           "       outputs in place stay, temporary files are removed (on Windows 130 for\n"
           "       Ctrl+C, Ctrl+Break and closing the console)\n";
}
