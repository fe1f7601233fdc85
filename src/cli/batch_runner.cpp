#include "cli/batch_runner.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace {

// Shared by the workers: the next job to take, and each job's outcome.
struct WorkQueue {
    const std::vector<const FileJob*>* jobs;
    const Adjustment* adjustment;
    std::vector<FileOutcome>* outcomes;
    ProgressReport* report;
    bool alone;  // nothing runs beside this worker
    std::atomic<size_t> next;
};

// Takes jobs until none are left. An out-of-memory failure beside other
// workers is kept back, unreported, for a second try alone.
void work(WorkQueue* queue) {
    for (;;) {
        const size_t i = queue->next.fetch_add(1);
        if (i >= queue->jobs->size()) return;
        FileOutcome outcome = convertFile(*(*queue->jobs)[i], *queue->adjustment);
        (*queue->outcomes)[i] = outcome;
        if (outcome.outOfMemory && !queue->alone) continue;
        queue->report->fileFinished(outcome.message);
    }
}

// Runs work on this thread and up to workers - 1 more. When the system
// gives fewer threads, the ones there are share the jobs.
void runWorkers(WorkQueue* queue, unsigned workers) {
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < workers; ++i) {
        try {
            threads.emplace_back(work, queue);
        } catch (const std::system_error&) {
            break;
        }
    }
    // Written only while no other thread reads it.
    if (threads.empty()) queue->alone = true;
    work(queue);
    for (std::thread& thread : threads) thread.join();
}

}  // namespace

size_t runBatch(const std::vector<FileJob>& jobs, const Adjustment& adjustment, unsigned workers,
                ProgressReport& report) {
    size_t failures = 0;
    std::vector<const FileJob*> runnable;
    for (const FileJob& job : jobs) {
        if (job.refusal.empty()) {
            runnable.push_back(&job);
        } else {
            report.fileFinished(job.refusal);
            ++failures;
        }
    }
    if (workers > runnable.size()) workers = static_cast<unsigned>(runnable.size());

    std::vector<FileOutcome> outcomes(runnable.size());
    WorkQueue queue{&runnable, &adjustment, &outcomes, &report, workers <= 1, {0}};
    if (!runnable.empty()) runWorkers(&queue, workers);

    for (size_t i = 0; i < runnable.size(); ++i) {
        if (outcomes[i].outOfMemory && !queue.alone) {
            outcomes[i] = convertFile(*runnable[i], adjustment);
            report.fileFinished(outcomes[i].message);
        }
        if (!outcomes[i].ok) ++failures;
    }
    return failures;
}
