#pragma once
#include <string>
#include <vector>

namespace pipeval::io {

// A file named on the command line: what names it (an option, or "the
// input") and its path; or, with `standard`, standard input among the inputs
// and standard output among the outputs (no path).
struct NamedFile {
    std::string name;
    std::string path;
    bool standard = false;
};

// The first output that is the same file as an input, said as
// "-o c.csv: the same file as the input c.csv"; empty when there is none.
// Only a regular file can be replaced by an output: a device, a pipe or a
// terminal is written through, not replaced, so /dev/null may be both read
// and written. Standard input and standard output are compared by their
// open files: `-o c.csv < c.csv` is refused as well.
std::string outputOverInput(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs);

// The first output that is the same file as an output before it, said as
// "--report r.html: the same file as -o r.html"; empty when there is none.
// The same rule: only regular files (or paths not there yet) can clash.
std::string outputOverOutput(const std::vector<NamedFile>& outputs);

}  // namespace pipeval::io
