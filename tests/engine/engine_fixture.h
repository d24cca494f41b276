#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/calculations.h"
#include "engine/steps.h"

namespace pipeval {

// A fresh record of one assessment for each test.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { r = Record(Inputs{}); }

    // The pipe of the worked example: MAOP 1000, D 24, t 0.375, SMYS 52000, F 0.72.
    void examplePipe() { pipe(1000, 24, 0.375, 52000, 0.72); }
    void pipe(double MAOP, double D, double t, double SMYS, double F) {
        r.MAOP = MAOP;
        r.D = D;
        r.t = t;
        r.SMYS = SMYS;
        r.F = F;
    }
    void defect(double d, double L) {
        r.d = d;
        r.L = L;
    }

    Record r{Inputs{}};
};

// The failure of a statement that must fail at one of its steps.
template <typename Statement>
std::optional<StepFailed> failureOf(Statement&& statement) {
    try {
        statement();
    } catch (const StepFailed& failed) {
        return failed;
    }
    return std::nullopt;
}

// The message of that failure, "(no failure)" when the statement passed.
template <typename Statement>
std::string messageOf(Statement&& statement) {
    std::optional<StepFailed> failed = failureOf(statement);
    return failed ? std::string(errorMessage(failed->errorNumber)) : "(no failure)";
}

}  // namespace pipeval
