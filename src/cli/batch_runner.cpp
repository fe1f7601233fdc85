#include "cli/batch_runner.h"

#include <atomic>
#include <new>

#include "cli/worker_thread.h"

namespace {

// Shared by the workers: the next job to take, and each job's outcome.
struct WorkQueue {
    const std::vector<const FileJob*>* jobs;
    const ColourChange* change;
    std::vector<FileOutcome>* outcomes;
    ProgressReport* report;
    bool alone;  // nothing runs beside this worker
    std::atomic<size_t> next;
};

void reportOutcome(ProgressReport& report, const FileOutcome& outcome) {
    if (outcome.ok)
        report.fileFinished(nullptr, nullptr);
    else
        report.fileFinished(outcome.file, causeOf(outcome));
}

// Takes jobs until none are left. An out-of-memory failure beside other
// workers is kept back, unreported, for a second try alone; a job that
// shares its input with another is kept back untried, to run alone. Nothing it
// calls throws.
void work(void* shared) {
    WorkQueue* queue = static_cast<WorkQueue*>(shared);
    for (;;) {
        const size_t i = queue->next.fetch_add(1);
        if (i >= queue->jobs->size()) return;
        const FileJob& job = *(*queue->jobs)[i];
        if (job.sharesInput && !queue->alone) continue;
        FileOutcome& outcome = (*queue->outcomes)[i];
        outcome = convertFile(job, *queue->change);
        if (outcome.outOfMemory && !queue->alone) continue;
        reportOutcome(*queue->report, outcome);
    }
}

// Runs work on this thread and up to workers - 1 more. When the system
// gives fewer threads, or no memory to hold them, the ones there are share
// the jobs.
void runWorkers(WorkQueue* queue, unsigned workers) {
    std::vector<WorkerThread> threads;
    try {
        threads.resize(workers - 1);
    } catch (const std::bad_alloc&) {
        // None beside this one.
    }
    size_t started = 0;
    while (started < threads.size() && threads[started].start(work, queue)) ++started;
    // Written only while no other thread reads it.
    if (started == 0) queue->alone = true;
    work(queue);
    for (WorkerThread& thread : threads) thread.join();
}

// Converts the jobs that carry no refusal one after another on this
// thread, each alone: for a batch that has no memory for its list of them.
size_t convertOneByOne(const std::vector<FileJob>& jobs, const ColourChange& change, ProgressReport& report,
                       std::vector<bool>* written) {
    size_t failures = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (!jobs[i].refusal.empty()) continue;
        const FileOutcome outcome = convertFile(jobs[i], change);
        reportOutcome(report, outcome);
        if (!outcome.ok) ++failures;
        if (written) (*written)[i] = outcome.ok;
    }
    return failures;
}

}  // namespace

size_t runBatch(const std::vector<FileJob>& jobs, const ColourChange& change, unsigned workers,
                ProgressReport& report, std::vector<bool>* written) {
    if (written) written->assign(jobs.size(), false);
    size_t failures = 0;
    for (const FileJob& job : jobs) {
        if (job.refusal.empty()) continue;
        report.fileFinished(job.refusal.c_str(), nullptr);
        ++failures;
    }
    std::vector<const FileJob*> runnable;
    std::vector<FileOutcome> outcomes;
    try {
        runnable.reserve(jobs.size() - failures);
        for (const FileJob& job : jobs)
            if (job.refusal.empty()) runnable.push_back(&job);
        outcomes.resize(runnable.size());
    } catch (const std::bad_alloc&) {
        return failures + convertOneByOne(jobs, change, report, written);
    }
    if (workers > runnable.size()) workers = static_cast<unsigned>(runnable.size());

    WorkQueue queue{&runnable, &change, &outcomes, &report, workers <= 1, {0}};
    if (!runnable.empty()) runWorkers(&queue, workers);

    for (size_t i = 0; i < runnable.size(); ++i) {
        if ((outcomes[i].outOfMemory || runnable[i]->sharesInput) && !queue.alone) {
            outcomes[i] = convertFile(*runnable[i], change);
            reportOutcome(report, outcomes[i]);
        }
        if (!outcomes[i].ok) ++failures;
        if (written) (*written)[static_cast<size_t>(runnable[i] - jobs.data())] = outcomes[i].ok;
    }
    return failures;
}
