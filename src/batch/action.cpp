/*
 * Turns an outcome into the operator's action through tests whose order decides, and gives each
 * action its text.
 */
#include "batch/action.h"

namespace pipeval::batch {

Action actionOf(const Outcome& o, bool assessed) {
    if (!assessed) return Action::none;
    // Comes before the stage test, so excess depth gives repair even when shownA was not reached.
    if (o.depthOver80) return Action::repair;
    if (!o.reached(Stage::shownA)) return Action::none;
    return o.reduce ? Action::reduce : Action::safe;
}

const char* actionName(Action action) {
    switch (action) {
        case Action::none: return "";
        case Action::safe: return "safe";
        case Action::reduce: return "reduce";
        case Action::repair: return "repair";
    }
    return "";
}

}  // namespace pipeval::batch
