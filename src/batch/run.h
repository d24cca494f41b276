#pragma once
#include <csignal>
#include <cstdio>
#include <string>

#include "batch/options.h"
#include "batch/sink.h"

namespace pipeval::batch {

// What a run says on standard error: the bad records (the first 20, then a count).
struct Diagnostics {
    std::FILE* stream = stderr;
    std::string inputName;    // "FILE" of "FILE:LINE: ..."
    std::size_t invalidSeen = 0;  // invalid records so far; the first `limit` are shown
    std::size_t limit = 20;
    bool progress = false;    // a progress line (records, records/s)
};

// The outcome of a run. `fatal` holds the message of a fault that stops the
// run (unreadable input, a header that cannot be used): exit status 2.
struct RunResult {
    Totals totals;
    std::string fatal;
    std::size_t groups = 0;  // group records written (--interaction)
};

// A request to stop, set from a signal handler: the flag, and the read end
// of a pipe the handler writes a byte to, so that a read waiting for input wakes.
struct StopRequest {
    const volatile std::sig_atomic_t* flag = nullptr;
    int wakeFd = -1;
    bool requested() const { return flag != nullptr && *flag != 0; }
};

// Reads the whole list from `input`, assesses every record on `options.jobs`
// threads (every core when 0) with the order kept, and hands the records to
// `sink`. Stops early, with totals.interrupted, once `stop` is requested.
RunResult runBatch(std::FILE* input, RecordSink& sink, const BatchOptions& options, Diagnostics& diagnostics,
                   const StopRequest& stop = {});

// The arithmetic every thread that assesses needs; the batch's workers call it.
void setUpWorkerArithmetic();

// Told how many records have been written, every 512 records and at the end
// of a run, for a front end that shows the progress its own way (the page's
// progress bar); none by default.
using ProgressObserver = void (*)(std::size_t records);
void setProgressObserver(ProgressObserver observer);

}  // namespace pipeval::batch
