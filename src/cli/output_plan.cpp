#include "cli/output_plan.h"

#include "cli/cli_platform.h"
#include "cli/write_failure.h"
#include "common/os.h"
#include "common/os_output.h"
#include "common/path_bytes.h"
#include "common/path_name.h"
#include "common/replacing_file.h"
#include "common/result_codes.h"

namespace {

std::string joinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && isPathSeparator(folder.back())) return folder + name;
    return folder + preferredSeparator() + name;
}

struct KnownInput {
    FileIdentity identity;
    bool exists;
};

std::vector<KnownInput> identifyInputs(const std::vector<std::string>& inputs) {
    std::vector<KnownInput> known(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        known[i].exists = identifyFile(inputs[i].c_str(), &known[i].identity);
    return known;
}

bool isOneOfTheInputs(const std::string& output, const std::vector<KnownInput>& inputs) {
    FileIdentity identity;
    if (!identifyFile(output.c_str(), &identity)) return false;
    for (const KnownInput& input : inputs)
        if (input.exists && input.identity == identity) return true;
    return false;
}

// The earlier job in the same folder with the same output name, or -1.
int earlierJobWithName(const std::vector<FileJob>& jobs, const std::string& name) {
    for (size_t i = 0; i < jobs.size(); ++i)
        if (sameFileName(fileNameOf(jobs[i].output), name)) return static_cast<int>(i);
    return -1;
}

std::string refusalFor(const FileJob& job, const std::vector<FileJob>& earlier,
                       const std::vector<KnownInput>& inputs, const CliOptions& options) {
    if (job.output.size() >= PATH_BYTES)
        return job.output + ": cannot write: the path is longer than " +
               std::to_string(PATH_BYTES - 1) + " bytes";
    if (!options.outputDir.empty()) {
        const int other = earlierJobWithName(earlier, fileNameOf(job.output));
        if (other >= 0)
            return job.output + ": not written: it is already the output of " +
                   earlier[static_cast<size_t>(other)].input;
    }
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

std::string withExtension(const std::string& name, const char* extension) {
    const size_t dot = name.rfind('.');
    return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + extension;
}

bool hasPngExtension(const std::string& path) {
    const std::string name = fileNameOf(path);
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".png";
}

namespace {

// -o: --to's format, else the name's; -d: --to's, else each input's own.
JobFormat formatFor(const CliOptions& options) {
    if (options.format == FORMAT_BMP) return JOB_BMP;
    if (options.format == FORMAT_PNG) return JOB_PNG;
    if (options.outputDir.empty()) return hasPngExtension(options.outputFile) ? JOB_PNG : JOB_BMP;
    return JOB_LIKE_INPUT;
}

// The output's name in -d's folder: the input's, with --to's extension.
std::string outputNameFor(const std::string& input, const CliOptions& options) {
    const std::string name = fileNameOf(input);
    if (options.format == FORMAT_UNSET) return name;
    return withExtension(name, options.format == FORMAT_PNG ? ".png" : ".bmp");
}

}  // namespace

std::vector<FileJob> planJobs(const CliOptions& options) {
    const std::vector<KnownInput> inputs = identifyInputs(options.inputs);
    std::vector<FileJob> jobs;
    for (const std::string& input : options.inputs) {
        FileJob job;
        job.input = input;
        job.output = options.outputDir.empty() ? options.outputFile
                                               : joinPath(options.outputDir, outputNameFor(input, options));
        job.format = formatFor(options);
        job.pngLevel = options.pngLevel;
        job.refusal = refusalFor(job, jobs, inputs, options);
        job.replaceExisting = options.force;
        job.keepPalette = options.keepPalette;
        jobs.push_back(job);
    }
    return jobs;
}
