// Which file each input (input_list.h) is written to, and which writes are
// refused before anything is converted: an output that is one of the
// inputs (never written over, not even with --force), an output that
// exists without --force (a device or FIFO is written into, and needs
// none), a block device or socket, a path over the limit, and a second
// input whose output path an earlier input already took (told apart by
// whole paths, on Windows in any case).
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
    bool checkOnly = false;        // --dry-run: the input opened, nothing written
    // Its input is an earlier job's file too (through a link, or a folder
    // given twice): it runs alone once the others are done, since an input
    // is opened unshared on Windows and a second opening beside the first
    // would fail there.
    bool sharesInput = false;
    // With -d, where the output's path goes on below -d's folder: the
    // folders between there and its name are made as it is written.
    size_t foldersFrom = std::string::npos;
};

// Why the folder of -d cannot take any output ("out: no such folder"), or
// empty when it can, or when there is no -d. Checked once, before any job.
std::string outputFolderProblem(const CliOptions& options);

// One job per input, in the order listed, so that the outcome of every
// file is decided here and not by which job happens to run first.
std::vector<FileJob> planJobs(const CliOptions& options);

// The part of path after its last folder separator.
std::string fileNameOf(const std::string& path);

// name inside folder, with the system's separator between them unless
// folder ends in one.
std::string joinPath(const std::string& folder, const std::string& name);

// The name of an output in -d's folder for an input named name: --suffix
// before its extension (from its last dot on, unless it begins there),
// and --to's extension in place of it, or at the end of a name without.
std::string outputNameFor(const std::string& name, const CliOptions& options);

// True when name ends in extension (".png", in lower case), in any case.
bool hasExtension(const std::string& name, const char* extension);

// True when path's file name ends in ".png", in any case.
bool hasPngExtension(const std::string& path);
