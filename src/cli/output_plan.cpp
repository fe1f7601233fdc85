/*
 * Turns the listed inputs into jobs, one each and in the same order, with refusals settled before
 * anything is converted. planJobs identifies the input files and sorts their identities for
 * searching, then builds each job's output path and tests it against the paths of earlier jobs,
 * the input files and what exists on disk. Inputs, identified files and jobs run parallel, so that
 * one index serves all three. The path helpers serve the input listing as well.
 */
#include "cli/output_plan.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "cli/cli_platform.h"
#include "cli/input_list.h"
#include "cli/write_failure.h"
#include "common/os.h"
#include "common/os_output.h"
#include "common/path_bytes.h"
#include "common/path_name.h"
#include "common/replacing_file.h"
#include "common/result_codes.h"

namespace {

// Orders by volume, then by index within it. The sort and both binary searches must use this same
// order, or the searches miss files.
bool byIdentity(const FileIdentity& a, const FileIdentity& b) {
    return a.volume != b.volume ? a.volume < b.volume : a.index < b.index;
}

// The file of each input that exists, in the inputs' order.
struct InputFile {
    // False for a refused input and for one that could not be identified; identity means nothing
    // then.
    bool exists;
    FileIdentity identity;
};
// Refused inputs keep their element, so that an input's index is valid here too.
std::vector<InputFile> identifyInputs(const std::vector<PlannedInput>& inputs) {
    std::vector<InputFile> files(inputs.size(), InputFile{false, {0, 0}});
    for (size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].refusal.empty()) files[i].exists = identifyFile(inputs[i].path.c_str(), &files[i].identity);
    return files;
}

// The files of the inputs that exist, in an order to be searched in.
std::vector<FileIdentity> searchable(const std::vector<InputFile>& files) {
    // A file given twice stays in twice: sharesAnEarlierFile counts on the duplicates.
    std::vector<FileIdentity> known;
    for (const InputFile& file : files)
        if (file.exists) known.push_back(file.identity);
    std::sort(known.begin(), known.end(), byIdentity);
    return known;
}

// Whether an input other than the one at index has the same file before it.
bool sharesAnEarlierFile(const std::vector<InputFile>& files, size_t index, const std::vector<FileIdentity>& known) {
    const InputFile& file = files[index];
    if (!file.exists) return false;
    const auto range = std::equal_range(known.begin(), known.end(), file.identity, byIdentity);
    // A file that stands once in the sorted list is this input alone, which spares most batches
    // the scan below. For inputs a, b, a the range of a holds 2: index 0 finds nothing before it
    // and gives false, index 2 gives true.
    if (range.second - range.first < 2) return false;
    for (size_t i = 0; i < index; ++i)
        if (files[i].exists && files[i].identity == file.identity) return true;
    return false;
}

// Compares files rather than paths, so that another spelling of an input's path is recognised. An
// output that cannot be identified, such as one not there yet, counts as no input.
bool isOneOfTheInputs(const std::string& output, const std::vector<FileIdentity>& inputs) {
    FileIdentity identity;
    if (!identifyFile(output.c_str(), &identity)) return false;
    return std::binary_search(inputs.begin(), inputs.end(), identity, byIdentity);
}

// The earlier jobs' outputs, in the form in which paths compare, and the
// job of each.
using TakenOutputs = std::map<std::string, size_t>;

// Gives the first reason that applies, or an empty string. A clash with an earlier job is looked
// for before the disk is, because that job's output need not exist yet; the input test comes
// before options.force is read, so that --force cannot lift it.
std::string refusalFor(const FileJob& job, const std::vector<FileJob>& earlier, const TakenOutputs& taken,
                       const std::vector<FileIdentity>& inputs, const CliOptions& options) {
    if (job.output.size() >= PATH_BYTES)
        return job.output + ": cannot write: the path is longer than " +
               std::to_string(PATH_BYTES - 1) + " bytes";
    const TakenOutputs::const_iterator other = taken.find(comparedForm(job.output));
    if (other != taken.end())
        return job.output + ": not written: it is already the output of " + earlier[other->second].input;
    if (!pathExists(job.output.c_str())) return "";
    if (isOneOfTheInputs(job.output, inputs))
        return job.output + ": not written: it is an input file, which is never written over";
    switch (targetKind(job.output.c_str())) {
    case TARGET_STREAM: return "";
    case TARGET_REFUSED: return job.output + ": " + writeFailureCause(IMG_NOT_WRITABLE);
    default: break;
    }
    if (!options.force) return job.output + ": " + writeFailureCause(IMG_OUTPUT_EXISTS);
    return "";
}

}  // namespace

std::string outputFolderProblem(const CliOptions& options) {
    const std::string& folder = options.outputDir;
    if (folder.empty() || isFolder(folder.c_str())) return "";
    return folder + (pathExists(folder.c_str()) ? ": not a folder" : ": no such folder");
}

std::string fileNameOf(const std::string& path) { return path.substr(fileNameStart(path.c_str())); }

// A folder that ends in a separator ("out/", "C:\", "C:") takes no other.
// fileNameStart walks by character, so that a double-byte character whose
// second byte is a backslash (表) is not taken for one.
std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || fileNameStart(folder.c_str()) == folder.size()) return folder + name;
    return folder + preferredSeparator() + name;
}

bool hasExtension(const std::string& name, const char* extension) {
    const size_t length = strlen(extension);
    if (name.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = name[name.size() - length + i];
        // Folds ASCII capitals of name alone, whatever the locale; a capital in extension would
        // never match.
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != extension[i]) return false;
    }
    return true;
}

bool hasPngExtension(const std::string& path) { return hasExtension(fileNameOf(path), ".png"); }

std::string outputNameFor(const std::string& name, const CliOptions& options) {
    const size_t dot = name.rfind('.');
    // With suffix "-x" and PNG asked for, "photo.v2.bmp" has its last dot at 8 and gives
    // "photo.v2-x.png". A name without a dot, or with its only one in front, is all stem: ".bmp"
    // gives ".bmp-x" when no format is asked for.
    const size_t stemEnd = dot == std::string::npos || dot == 0 ? name.size() : dot;
    const std::string extension = options.format == FORMAT_PNG   ? std::string(".png")
                                  : options.format == FORMAT_BMP ? std::string(".bmp")
                                                                 : name.substr(stemEnd);
    return name.substr(0, stemEnd) + options.suffix + extension;
}

namespace {

// -o: --to's format, else the name's; -d: --to's, else each input's own.
JobFormat formatFor(const CliOptions& options) {
    if (options.format == FORMAT_BMP) return JOB_BMP;
    if (options.format == FORMAT_PNG) return JOB_PNG;
    if (options.outputDir.empty()) return hasPngExtension(options.outputFile) ? JOB_PNG : JOB_BMP;
    return JOB_LIKE_INPUT;
}

// Where a job's output goes: -o's file, or the input's path below -d's
// folder with its name as --suffix and --to make it.
void placeOutput(const PlannedInput& input, const CliOptions& options, FileJob* job) {
    // With -o, foldersFrom keeps its npos: no folders are to be made.
    if (options.outputDir.empty()) {
        job->output = options.outputFile;
        return;
    }
    const size_t nameStart = fileNameStart(input.outputPart.c_str());
    const std::string below =
        input.outputPart.substr(0, nameStart) + outputNameFor(input.outputPart.substr(nameStart), options);
    job->output = joinPath(options.outputDir, below);
    // Counted from the end, so that it holds whether or not joinPath added a separator: "out" or
    // "out/" with "pics/a.bmp" gives "out/pics/a.bmp", 14 bytes less 10, hence 4.
    job->foldersFrom = job->output.size() - below.size();
}

FileJob jobFor(const PlannedInput& input, const CliOptions& options) {
    FileJob job;
    job.input = input.path;
    job.refusal = input.refusal;
    // A refused input leaves with an empty output, for which planJobs neither checks nor records a
    // path.
    if (!input.refusal.empty()) return job;
    placeOutput(input, options, &job);
    job.format = formatFor(options);
    job.pngLevel = options.pngLevel;
    job.replaceExisting = options.force;
    job.keepPalette = options.keepPalette;
    job.checkOnly = options.dryRun;
    return job;
}

}  // namespace

std::vector<FileJob> planJobs(const CliOptions& options) {
    const std::vector<PlannedInput> inputs = listInputs(options);
    const std::vector<InputFile> files = identifyInputs(inputs);
    const std::vector<FileIdentity> identities = searchable(files);
    std::vector<FileJob> jobs;
    TakenOutputs taken;
    for (const PlannedInput& input : inputs) {
        FileJob job = jobFor(input, options);
        if (job.refusal.empty()) job.refusal = refusalFor(job, jobs, taken, identities, options);
        // Until the push below, jobs.size() is the index of this input, here and in the map.
        job.sharesInput = sharesAnEarlierFile(files, jobs.size(), identities);
        // A job refused over its output claims the path too. emplace leaves an entry already there
        // alone, so that later clashes name the first input that took it.
        if (!job.output.empty()) taken.emplace(comparedForm(job.output), jobs.size());
        jobs.push_back(job);
    }
    return jobs;
}
