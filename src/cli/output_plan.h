// Which file each input is written to, and which writes are refused before
// anything is converted: an output that is one of the inputs (never written
// over, not even with --force), an output that exists without --force (a
// device or FIFO is written into, and needs none), a block device or
// socket, and a second input whose output name an earlier input already
// took.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_options.h"

// The format a job's output is written in.
enum JobFormat {
    JOB_BMP,
    JOB_PNG,
    JOB_LIKE_INPUT,  // -d without --to: the input's own, known once it is opened
};

struct FileJob {
    std::string input;
    std::string output;
    JobFormat format = JOB_BMP;
    int pngLevel = 6;
    std::string refusal;  // why the input is not converted; empty when it is
    bool replaceExisting = false;  // --force: a file at the output is replaced
    bool keepPalette = false;      // --keep-palette
};

// Why the folder of -d cannot take any output ("out: no such folder"), or
// empty when it can, or when there is no -d. Checked once, before any job.
std::string outputFolderProblem(const CliOptions& options);

// One job per input, in the order given, so that the outcome of every file
// is decided here and not by which job happens to run first.
std::vector<FileJob> planJobs(const CliOptions& options);

// The part of path after its last folder separator.
std::string fileNameOf(const std::string& path);

// name with its extension (from its last dot on, unless it begins there)
// replaced by, or else followed by, extension (".png").
std::string withExtension(const std::string& name, const char* extension);

// True when path's file name ends in ".png", in any case.
bool hasPngExtension(const std::string& path);
