/*
 * Binds the options of the methods to text fields on a command, then passes those texts, with the
 * option names, to the batch layer, which sets the batch options from them.
 */
#include "cli/method_arguments.h"

#include <CLI/CLI.hpp>

namespace pipeval {

namespace {

// Filled by position and spelled as in the add_option calls below, so a renamed option has to
// change in both places.
const batch::MethodNames kNames{"--methods", "--governing", "--smts", "--grade", "--dnv-model-factor", "--profile"};

}  // namespace

// CLI11 keeps references to the fields of t and fills them while parsing, so t must outlive the
// parse.
void addMethodOptions(CLI::App& command, batch::MethodTexts& t) {
    command.add_option("--methods", t.methods,
                       "Methods beside the classic one: LIST of modified, effective-area, dnv, pcorrc, or all "
                       "(comma-separated; default classic only)");
    command.add_option("--governing", t.governing,
                       "The method the governing column takes: classic (default), least, or one of --methods");
    command.add_option("--smts", t.smts, "SMTS of every record without one (the pressure unit): for dnv and pcorrc");
    command.add_option("--grade", t.grade, "API 5L PSL1 grade of every record without SMTS (B, X42 ... X80)");
    command.add_option("--dnv-model-factor", t.dnvModelFactor, "The dnv method's modelling factor F1 (default 0.9)");
    command.add_option("--profile", t.profileFile,
                       "River-bottom profiles for the effective-area method: CSV of anomaly ID, axial position, depth")
        ->check(CLI::ExistingFile);
}

std::string setMethodOptions(const batch::MethodTexts& texts, batch::BatchOptions& options) {
    return batch::setMethodOptions(texts, kNames, options);
}

}  // namespace pipeval
