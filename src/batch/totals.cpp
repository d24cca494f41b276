/*
 * Adds each record to the total and to the one counter that its status selects.
 */
#include "batch/sink.h"

namespace pipeval::batch {

void Totals::count(RecordStatus s) {
    ++records;
    switch (s) {
        case RecordStatus::ok: ++ok; break;
        case RecordStatus::runtimeError: ++runtimeErrors; break;
        case RecordStatus::invalid: ++invalid; break;
        case RecordStatus::skipped: ++skipped; break;
    }
}

}  // namespace pipeval::batch
