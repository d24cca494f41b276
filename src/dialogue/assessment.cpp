/*
 * Keeps one function-local static record, created on the first call and shared by reference.
 */
#include "dialogue/assessment.h"

namespace pipeval {

Assessment& assessment() {
    static Assessment record;
    return record;
}

}  // namespace pipeval
