/*
 * Runs a page job on the calling thread, and chains two jobs into one. Both keep the order
 * Requests, Finish, Cleanup.
 */
#include "core/config/cfg_page_job.h"

#include <memory>

void RunPageJobHere(TCfgPageJob& job, TOidManager& manager) {
    // The destructor runs Cleanup when the scope ends, whether Requests or Finish returned or
    // threw. When Requests throw, Finish is skipped.
    struct TCleanup {
        TCfgPageJob& Job;
        ~TCleanup() {
            if (Job.Cleanup)
                Job.Cleanup();
        }
    } cleanup{job};
    if (job.Requests)
        job.Requests(manager, [&job](int step) {
            if (job.Step)
                job.Step(step);
        });
    if (job.Finish)
        job.Finish();
}

TCfgPageJob ChainPageJobs(TCfgPageJob first, TCfgPageJob second) {
    // Shared: a job is copied into the runner and its functions may be copied with it.
    auto a = std::make_shared<TCfgPageJob>(std::move(first));
    auto b = std::make_shared<TCfgPageJob>(std::move(second));
    TCfgPageJob job;
    // The step callback passed in is ignored, and each inner job gets a no-op instead, so neither
    // job's Step ever runs.
    job.Requests = [a, b](TOidManager& manager, const TProgressCallback&) {
        const TProgressCallback none = [](int) {};
        if (a->Requests)
            a->Requests(manager, none);
        if (b->Requests)
            b->Requests(manager, none);
    };
    // If the first Finish throws, the second one does not run.
    job.Finish = [a, b] {
        if (a->Finish)
            a->Finish();
        if (b->Finish)
            b->Finish();
    };
    job.Cleanup = [a, b] {
        if (a->Cleanup)
            a->Cleanup();
        if (b->Cleanup)
            b->Cleanup();
    };
    return job;
}
