#pragma once
// One load or one store of a configuration page, cut so that its requests can be sent from
// another thread than the one the page lives on (a window's thread must never wait for a
// device):
//
//   - Requests: what goes to the device and comes back, on copies the job holds. It runs once,
//     on any thread, with a request manager that thread alone uses meanwhile, and touches
//     nothing of the page. It may report progress steps (the row index read, the group of
//     five rows written).
//   - Step: on the page's thread, each reported step in order. Whatever Requests wrote before
//     reporting a step is visible to it (the runner hands steps over under a lock).
//   - Finish: on the page's thread once Requests returned: shows what was read, or ends the
//     store (Modified false). Not run when Requests threw.
//   - Cleanup: on the page's thread after Requests, whether they returned or threw; last.
//
// A page builds its jobs on its own thread (TCfgPageModel::LoadJob, StoreJob); a runner
// decides where Requests go: here (RunPageJobHere, the command-line tool and the tests) or on a
// worker while the window goes on (the configuration dialogs).

#include "core/snmp/oid_manager.h"

#include <functional>

struct TCfgPageJob {
    std::function<void(TOidManager& manager, const TProgressCallback& step)> Requests;
    TProgressCallback Step;
    std::function<void()> Finish;
    std::function<void()> Cleanup;

    // A job with nothing to send (a page that is not modified) is empty.
    explicit operator bool() const { return static_cast<bool>(Requests); }
};

// Where a page's jobs run: a runner runs Requests (anywhere), hands their steps to Step, then
// runs Finish and Cleanup on the calling thread, and throws there what Requests threw.
using TCfgJobRunner = std::function<void(TCfgPageJob& job)>;

// Runs the job here through `manager`: Requests with each step passed to Step at once, then
// Finish; Cleanup in any case. Throws what Requests threw.
void RunPageJobHere(TCfgPageJob& job, TOidManager& manager);

// `first`, then `second` in the same run (a store and the reload that follows it): the
// requests one after the other (none of the second when the first throws), then both Finish
// in that order; both Cleanup in any case. Their progress steps are not reported.
TCfgPageJob ChainPageJobs(TCfgPageJob first, TCfgPageJob second);
