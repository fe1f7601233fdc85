// tonvale-cli: the colour engine end to end without a user interface.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/batch_runner.h"
#include "cli/cli_options.h"
#include "cli/cli_platform.h"
#include "cli/output_plan.h"
#include "cli/progress_report.h"
#include "cli/stop_signals.h"
#include "png/png_codec.h"

namespace {

enum ExitStatus { EXIT_ALL_WRITTEN = 0, EXIT_SOME_FAILED = 1, EXIT_USAGE = 2 };

unsigned defaultWorkers() { return processorsForThisProcess(); }

int usageError(const std::string& error) {
    fprintf(stderr, "tonvale-cli: %s\nTry 'tonvale-cli --help' for more information.\n",
            error.c_str());
    return EXIT_USAGE;
}

// Whether everything printed on standard output reached it: a list that
// went into a full disk or a closed pipe is a failure, said as such.
bool standardOutputWritten() {
    if (fflush(stdout) == 0 && !ferror(stdout)) return true;
    fputs("tonvale-cli: standard output: cannot write\n", stderr);
    return false;
}

// --dry-run's list on standard output, in the order of the jobs: each
// input that passed its check and the output it would be written to.
bool listOutputs(const std::vector<FileJob>& jobs, const std::vector<bool>& written) {
    for (size_t i = 0; i < jobs.size(); ++i)
        if (written[i]) printf("%s -> %s\n", jobs[i].input.c_str(), jobs[i].output.c_str());
    return standardOutputWritten();
}

int runCommandLine(int argc, char** argv) {
    CliOptions options;
    std::string error;
    if (parseCommandLine(argc, argv, &options, &error) != PARSE_OK) return usageError(error);
    if (options.help) {
        fputs(usageText().c_str(), stdout);
        return standardOutputWritten() ? EXIT_ALL_WRITTEN : EXIT_SOME_FAILED;
    }
    if (options.version) {
        printf("tonvale-cli %s\nlibpng %s, zlib %s\n", TONVALE_VERSION, pngCodecLibpngVersion(), pngCodecZlibVersion());
        return standardOutputWritten() ? EXIT_ALL_WRITTEN : EXIT_SOME_FAILED;
    }

    const std::string folderProblem = outputFolderProblem(options);
    if (!folderProblem.empty()) {
        fprintf(stderr, "tonvale-cli: %s\n", folderProblem.c_str());
        return EXIT_SOME_FAILED;
    }
    const std::vector<FileJob> jobs = planJobs(options);
    const unsigned workers = options.jobs > 0 ? options.jobs : defaultWorkers();
    const bool batch = jobs.size() > 1 && !options.quiet;
    ProgressReport report(jobs.size(), batch && stderrIsTerminal());
    const ColourChange change = {options.adjustment, options.selection};
    std::vector<bool> written;
    const size_t failures = runBatch(jobs, change, workers, report, &written);
    report.finish();
    const bool listed = !options.dryRun || listOutputs(jobs, written);
    if (batch) report.sayTotals(options.dryRun);
    return failures == 0 && listed ? EXIT_ALL_WRITTEN : EXIT_SOME_FAILED;
}

}  // namespace

// Each file's failures, memory for it included, are caught where its outcome
// is decided (convert_file.h, batch_runner.h); what reaches here is reading
// the command line or planning the batch, before any file is converted.
int main(int argc, char** argv) {
    catchStopSignals();
    try {
        return runCommandLine(argc, argv);
    } catch (const std::bad_alloc&) {
        fputs("tonvale-cli: out of memory\n", stderr);
    } catch (const std::exception& error) {
        fprintf(stderr, "tonvale-cli: %s\n", error.what());
    }
    return EXIT_SOME_FAILED;
}
