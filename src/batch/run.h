#pragma once
#include <cstdio>

#include "batch/options.h"
#include "batch/sink.h"
#include "batch/stages.h"

namespace pipeval::batch {

// Reads the whole list from `input`, assesses every record on `options.jobs`
// threads (every core when 0) with the order kept, and hands the records to
// `sink`. Stops early, with totals.interrupted, once `stop` is requested.
RunResult runBatch(std::FILE* input, RecordSink& sink, const BatchOptions& options, Diagnostics& diagnostics,
                   const StopRequest& stop = {});

// The header of a list read by `feed`, matched; nullopt with the fault in
// result.fatal (named by `inputName`), or with totals.interrupted.
std::optional<ColumnMap> readHeader(CsvFeed& feed, const BatchOptions& options, const std::string& inputName,
                                    RunResult& result);

}  // namespace pipeval::batch
