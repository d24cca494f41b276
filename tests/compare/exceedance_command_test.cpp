// `pipeval compare --poe`: every new anomaly's probabilities of exceedance,
// growing at the rate its remaining life uses over the years to the line's
// next inspection, checked against the closed form worked here.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "batch/exceedance.h"
#include "engine/arithmetic_setup.h"
#include "engine/constants.h"
#include "support/shell_runs.h"

namespace {

using namespace pipeval::testing;
using Record = std::map<std::string, std::string>;

const std::string kExample = std::string(" ") + PIPEVAL_EXAMPLES + "/run-2019.csv " + PIPEVAL_EXAMPLES +
                             "/run-2024.csv --maop 1000 --diameter 24 --smys 52000 --factor .72 "
                             "--old-date 2019-06-12 --new-date 2024-05-28 --tool-tolerance 10%@80%";

Record byNewId(const std::vector<Record>& records, const std::string& id) {
    for (const Record& r : records)
        if (r.at("new_id") == id) return r;
    return {};
}

TEST(CompareExceedance, NewAnomaliesAtTheNextInspection) {
    pipeval::setUpArithmetic();
    const Outcome r = run("$P compare" + kExample + " --poe");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Record> records = recordsOf(r.out);
    const std::string header = r.out.substr(0, r.out.find('\n'));
    EXPECT_TRUE(header.ends_with(",error,POE_80,POE_MAOP,POE_80_T,POE_MAOP_T,POE_note")) << header;
    EXPECT_NE(r.err.find("compare: probabilities of exceedance: POE_80_T and POE_MAOP_T after 3.96 years of growth "
                         "(to the next inspection)"),
              std::string::npos)
        << r.err;

    // A-214 governs the next inspection: 3.96 years at its rate and sigma.
    const Record a = byNewId(records, "A-214");
    const double t = std::stod(a.at("new_t")), d = std::stod(a.at("new_d")), L = std::stod(a.at("new_L"));
    const double rate = std::stod(a.at("rate_used")), rateSigma = std::stod(a.at("rate_sigma"));
    const double sigma = 10 / 1.2815515655446004 / 100 * t;
    const double years = 0.5 * 7.91;
    const pipeval::Inputs pipe{1000, 24, t, 52000, 0.72, d, L};
    const pipeval::batch::Crossing c = pipeval::batch::crossingOf(pipe, L);
    ASSERT_EQ(c.kind, pipeval::batch::Crossing::Kind::depth);
    using pipeval::batch::probabilityText;
    using pipeval::batch::upperTail;
    EXPECT_EQ(a.at("POE_80"), probabilityText(upperTail((pipeval::K_DEEP * t - d) / sigma)));
    EXPECT_EQ(a.at("POE_MAOP"), probabilityText(upperTail((c.depth - d) / sigma)));
    const double later = d + rate * years, spread = std::hypot(sigma, years * rateSigma);
    EXPECT_EQ(a.at("POE_80_T"), probabilityText(upperTail((pipeval::K_DEEP * t - later) / spread)));
    EXPECT_EQ(a.at("POE_MAOP_T"), probabilityText(upperTail((c.depth - later) / spread)));
    EXPECT_EQ(byNewId(records, "A-201").at("POE_note").find("through the wall") != std::string::npos, true);
    // Old records alone have none.
    for (const Record& rec : records) {
        if (rec.at("status") != "missing") continue;
        EXPECT_EQ(rec.at("POE_MAOP"), "") << rec.at("old_id");
    }
}

TEST(CompareExceedance, HorizonMethodAndWhatNeedsWhat) {
    double previous = 0;
    for (const char* years : {"1", "4", "10"}) {
        const Outcome r = run("$P compare" + kExample + " --poe --poe-horizon " + years);
        ASSERT_EQ(r.status, 0) << r.err;
        const double p = std::stod(byNewId(recordsOf(r.out), "A-214").at("POE_MAOP_T"));
        EXPECT_GT(p, previous) << years;
        previous = p;
    }
    const std::string sampled = "$P compare" + kExample + " --poe --poe-method montecarlo --samples 2000 --seed 3";
    const Outcome one = run(sampled + " -j 1"), many = run(sampled + " -j 8");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, many.out);
    EXPECT_NE(one.out.substr(0, one.out.find('\n')).find("POE_MAOP_SE,POE_80_T,POE_MAOP_T,POE_MAOP_T_SE,POE_note"),
              std::string::npos);

    const std::pair<std::string, std::string> refusals[] = {
        {" --poe-horizon 5", "--poe-horizon needs --poe"},
        {" --tool-bias 2", "--tool-bias needs --poe"},
        {" --poe --samples 10", "--samples needs --poe-method montecarlo"},
    };
    for (const auto& [options, message] : refusals) {
        const Outcome r = run("$P compare" + kExample + options);
        EXPECT_EQ(r.status, 2) << options;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    const Outcome noTolerance = run("$P compare " + std::string(PIPEVAL_EXAMPLES) + "/run-2019.csv " +
                                    PIPEVAL_EXAMPLES + "/run-2024.csv --maop 1000 --diameter 24 --smys 52000 "
                                    "--factor .72 --years 5 --poe");
    EXPECT_NE(noTolerance.err.find("--poe needs --tool-tolerance"), std::string::npos) << noTolerance.err;
}

}  // namespace
