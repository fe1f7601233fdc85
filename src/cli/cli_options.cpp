#include "cli/cli_options.h"

#include "cli/depth_list.h"

namespace {

const unsigned MAX_JOBS = 256;

struct Range {
    long low, high;
};

// A whole decimal number with an optional sign and nothing else, inside
// range. Written by hand so that "12x", "", " 5" and "1e2" are refused and
// nothing can overflow.
bool parseWholeNumber(const std::string& text, Range range, long* out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    long magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > 1000000) return false;  // far outside every range
    }
    const long value = negative ? -magnitude : magnitude;
    if (value < range.low || value > range.high) return false;
    *out = value;
    return true;
}

// Walks argv, handing out options and their values.
class ArgumentReader {
public:
    ArgumentReader(int argc, const char* const* argv) : argc(argc), argv(argv), index(1) {}

    bool done() const { return index >= argc; }
    std::string next() { return argv[index++]; }
    // The value of option: the part after "=" if there was one, else the
    // next argument. False when there is none.
    bool value(const std::string& inlineValue, bool hasInline, std::string* out) {
        if (hasInline) {
            *out = inlineValue;
            return true;
        }
        if (done()) return false;
        *out = next();
        return true;
    }

private:
    int argc;
    const char* const* argv;
    int index;
};

// What one option does with its value.
enum OptionKind { OPT_HUE, OPT_SATURATION, OPT_VALUE, OPT_OUTPUT, OPT_DIR, OPT_JOBS, OPT_FORCE,
                  OPT_HELP, OPT_VERSION, OPT_UNKNOWN };

struct OptionName {
    const char* shortName;  // null when there is none
    const char* longName;
    OptionKind kind;
};

const OptionName OPTION_NAMES[] = {
    {nullptr, "--hue", OPT_HUE},     {nullptr, "--saturation", OPT_SATURATION},
    {nullptr, "--value", OPT_VALUE}, {"-o", "--output", OPT_OUTPUT},
    {"-d", "--dir", OPT_DIR},        {"-j", "--jobs", OPT_JOBS},
    {"-f", "--force", OPT_FORCE},    {"-h", "--help", OPT_HELP},
    {nullptr, "--version", OPT_VERSION},
};

bool takesValue(OptionKind kind) {
    return kind != OPT_FORCE && kind != OPT_HELP && kind != OPT_VERSION;
}

// Splits "--name=value" and finds the option; shown is the name as the
// user wrote it, for messages.
OptionKind lookUpOption(const std::string& argument, std::string* shown, std::string* inlineValue,
                        bool* hasInline) {
    std::string name = argument;
    *hasInline = false;
    const size_t equals = argument.find('=');
    if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
        name = argument.substr(0, equals);
        *inlineValue = argument.substr(equals + 1);
        *hasInline = true;
    }
    *shown = name;
    for (const OptionName& option : OPTION_NAMES) {
        if (name == option.longName || (option.shortName && name == option.shortName))
            return option.kind;
    }
    return OPT_UNKNOWN;
}

bool setShift(const std::string& shown, const std::string& text, Range range, int* field,
              CliOptions* options, std::string* error) {
    long number = 0;
    if (!parseWholeNumber(text, range, &number)) {
        *error = shown + " takes a whole number from " + std::to_string(range.low) + " to " +
                 std::to_string(range.high) + ", not '" + text + "'";
        return false;
    }
    *field = static_cast<int>(number);
    options->adjustment.on = true;
    return true;
}

bool setPath(const std::string& shown, const std::string& text, std::string* field,
             std::string* error) {
    if (!field->empty()) {
        *error = shown + " is given more than once";
        return false;
    }
    if (text.empty()) {
        *error = shown + " needs a path";
        return false;
    }
    *field = text;
    return true;
}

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
            if (!parseWholeNumber(text, {1, MAX_JOBS}, &jobs)) {
                *error = shown + " takes a whole number from 1 to " + std::to_string(MAX_JOBS) +
                         ", not '" + text + "'";
                return false;
            }
            options->jobs = static_cast<unsigned>(jobs);
            return true;
        }
        case OPT_FORCE: options->force = true; return true;
        case OPT_HELP: options->help = true; return true;
        case OPT_VERSION: options->version = true; return true;
        case OPT_UNKNOWN: break;
    }
    *error = "unknown option " + shown;
    return false;
}

// The combination of inputs and outputs, once every argument is read.
bool checkTargets(const CliOptions& options, std::string* error) {
    if (options.inputs.empty()) {
        *error = "no input file given";
        return false;
    }
    const bool toFile = !options.outputFile.empty();
    const bool toDir = !options.outputDir.empty();
    if (toFile == toDir) {
        *error = toFile ? "give either -o or -d, not both" : "give -o OUTPUT.bmp or -d DIR";
        return false;
    }
    if (toFile && options.inputs.size() != 1) {
        *error = "-o writes one file; use -d DIR for several inputs";
        return false;
    }
    return true;
}

}  // namespace

ParseOutcome parseCommandLine(int argc, const char* const* argv, CliOptions* options,
                              std::string* error) {
    *options = CliOptions();
    ArgumentReader reader(argc, argv);
    bool optionsEnded = false;
    while (!reader.done()) {
        const std::string argument = reader.next();
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            options->inputs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string shown, inlineValue, text;
        bool hasInline = false;
        const OptionKind kind = lookUpOption(argument, &shown, &inlineValue, &hasInline);
        if (kind != OPT_UNKNOWN && takesValue(kind)) {
            if (!reader.value(inlineValue, hasInline, &text)) {
                *error = shown + " needs a value";
                return PARSE_USAGE_ERROR;
            }
        } else if (kind != OPT_UNKNOWN && hasInline) {
            *error = shown + " takes no value";
            return PARSE_USAGE_ERROR;
        }
        if (!applyOption(kind, shown, text, options, error)) return PARSE_USAGE_ERROR;
    }
    if (options->help || options->version) return PARSE_OK;
    return checkTargets(*options, error) ? PARSE_OK : PARSE_USAGE_ERROR;
}

std::string usageText() {
    return "Usage: tonvale-cli [options] INPUT.bmp -o OUTPUT.bmp\n"
           "       tonvale-cli [options] INPUT.bmp... -d DIR\n"
           "\n"
           "Adjusts hue, saturation and value of BMP pictures (" + depthList(" or ") + " bits\n"
           "per pixel) and saves each as an uncompressed 24-bit BMP, byte for byte as\n"
           "Tonvale saves it. Without --hue, --saturation or --value the pictures are\n"
           "only converted to 24 bits.\n"
           "\n"
           "Options:\n"
           "  --hue DEG           turn every hue by DEG degrees (0..359)\n"
           "  --saturation PCT    add PCT per cent to every saturation (-100..100)\n"
           "  --value PCT         add PCT per cent to every value (-100..100)\n"
           "  -o, --output FILE   write the one input to FILE\n"
           "  -d, --dir DIR       write each input to DIR under its own file name\n"
           "  -f, --force         replace output files that already exist\n"
           "  -j, --jobs N        convert N files at a time (default: one per processor)\n"
           "  -h, --help          show this text and exit\n"
           "      --version       show the version and exit\n"
           "\n"
           "An input file is never written over. Each output is written to a temporary\n"
           "file beside it and takes its place only when complete.\n"
           "\n"
           "Exit status: 0 when every file was written, 1 when any failed (the others\n"
           "are still written), 2 for a usage error.\n";
}
