/*
 * Builds the group of output columns that report each assessment method's figures, verdict and
 * validity, followed by the governing method. Every column carries a small function that reads one
 * cell from an assessed record; templates on the method, and on the result member, generate these
 * functions from shared code. A cell is empty when its figure does not exist, while the validity
 * column tells why. Returned views may point into the caller's scratch string, so a cell must be
 * used before scratch is written again.
 */
#include "batch/method_columns.h"

#include "batch/record.h"
#include "batch/shortest_text.h"

namespace pipeval::batch {

using methods::Method;
using methods::MethodResult;

namespace {

// Null unless the record was assessed and this method computed a result, so callers test one
// pointer for both conditions. The pointer refers into the record.
template <Method m>
const MethodResult* resultOf(const AssessedRecord& r) {
    const MethodResult& result = r.methods.of(m);
    return r.assessed() && result.computed() ? &result : nullptr;
}

// The formatter is a temporary, so its text is copied into scratch before the view is handed out.
std::string_view shortest(double v, std::string& scratch) {
    scratch.assign(ShortestText(v).view());
    return scratch;
}

// The member pointer is a template argument, which lets one body serve Pf, Psafe and the
// effective-area figures. Without a result the cell is empty rather than 0.
template <Method m, double MethodResult::*figure>
std::string_view figureOf(const AssessedRecord& r, const OutputColumn&, std::string& scratch) {
    const MethodResult* result = resultOf<m>(r);
    return result ? shortest(result->*figure, scratch) : std::string_view();
}

template <Method m>
std::string_view erfOf(const AssessedRecord& r, const OutputColumn&, std::string& scratch) {
    const MethodResult* result = resultOf<m>(r);
    if (!result) return {};
    scratch = erfText(r.inputs.MAOP, result->Psafe);
    return scratch;
}

template <Method m>
std::string_view verdictOf(const AssessedRecord& r, const OutputColumn&, std::string&) {
    const MethodResult* result = resultOf<m>(r);
    if (!result) return {};
    // String literals outlive the call, so scratch is not needed here.
    return result->reduce(r.inputs.MAOP) ? "reduce" : "safe";
}

// Does not go through resultOf, because a method that was not computed still has a reason to show.
template <Method m>
std::string_view validOf(const AssessedRecord& r, const OutputColumn&, std::string& scratch) {
    if (!r.assessed()) return {};
    validityText(r, m, scratch);
    return scratch;
}

template <Method m>
bool chosen(const OutputColumn&, const ColumnMap&, const BatchOptions& options) {
    return options.methods.chosen(m);
}

// An assessed record may still have no governing method, so the optional is tested before it is
// read.
std::string_view governingOf(const AssessedRecord& r, const OutputColumn&, std::string&) {
    if (!r.assessed() || !r.methods.governing) return {};
    return methods::methodName(*r.methods.governing);
}

std::string_view governingErf(const AssessedRecord& r, const OutputColumn&, std::string& scratch) {
    if (!r.assessed() || !r.methods.governing) return {};
    scratch = erfText(r.inputs.MAOP, r.methods.governingPsafe);
    return scratch;
}

// The order of these pushes is the column order, and all five share one chosen test, so a method's
// columns are selected together.
template <Method m>
void addMethod(std::vector<OutputColumn>& columns) {
    using K = ColumnKind;
    const std::string name(methods::methodName(m));
    columns.push_back({"Pf_" + name, K::figure, figureOf<m, &MethodResult::Pf>, false, {}, chosen<m>});
    columns.push_back({"P_safe_" + name, K::figure, figureOf<m, &MethodResult::Psafe>, false, {}, chosen<m>});
    columns.push_back({"ERF_" + name, K::figure, erfOf<m>, false, {}, chosen<m>});
    columns.push_back({"verdict_" + name, K::text, verdictOf<m>, true, {}, chosen<m>});
    columns.push_back({"valid_" + name, K::text, validOf<m>, false, {}, chosen<m>});
}

bool withMethods(const ColumnMap&, const BatchOptions& options) { return options.methods.any(); }

}  // namespace

// Replaces whatever out held. The limit text follows "yes" as well as "no: ", so a bare "yes"
// depends on the limit being empty.
void validityText(const AssessedRecord& r, Method m, std::string& out) {
    const MethodResult& result = r.methods.of(m);
    switch (result.state) {
        case methods::MethodState::computed:
            out.assign(result.withinLimits ? "yes" : "no: ").append(result.limit);
            return;
        case methods::MethodState::notApplicable: out.assign("not-applicable: ").append(result.reason); return;
        case methods::MethodState::invalid: break;
    }
    out.assign("invalid: ");
    // The method's own reason comes first; otherwise the record's shared problem is given, from
    // the profile for the effective area and from SMTS for the other methods.
    if (!result.reason.empty()) out.append(result.reason);
    else out.append(m == Method::effectiveArea ? r.methods.profileProblem : r.methods.smtsProblem);
}

ColumnGroup methodColumnGroup() {
    using K = ColumnKind;
    constexpr Method area = Method::effectiveArea;
    std::vector<OutputColumn> columns;
    addMethod<Method::modified>(columns);
    addMethod<area>(columns);
    // These four exist only for the effective area, so they sit directly after its common columns
    // and follow its selection.
    columns.push_back({"ea_start", K::figure, figureOf<area, &MethodResult::eaStart>, false, {}, chosen<area>});
    columns.push_back({"ea_end", K::figure, figureOf<area, &MethodResult::eaEnd>, false, {}, chosen<area>});
    columns.push_back({"ea_length", K::figure, figureOf<area, &MethodResult::eaLength>, false, {}, chosen<area>});
    columns.push_back({"ea_area", K::figure, figureOf<area, &MethodResult::eaArea>, false, {}, chosen<area>});
    addMethod<Method::dnv>(columns);
    addMethod<Method::pcorrc>(columns);
    // Tied to no single method, these two have no chosen test of their own; the group's
    // withMethods condition covers them.
    columns.push_back({"governing", K::text, governingOf});
    columns.push_back({"ERF_governing", K::figure, governingErf});
    return {"methods", std::move(columns), withMethods, true};
}

}  // namespace pipeval::batch
