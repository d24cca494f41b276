#pragma once
// Forced into every file of the clang fuzz build. Clang 14 with the GNU
// standard library has no std::source_location (it needs a built-in that
// arrives in clang 15); this stand-in gives the file and line the error
// report's location is made of.
#include <version>
#if !defined(__cpp_lib_source_location)
namespace std {
struct source_location {
    static constexpr source_location current(const char* file = __builtin_FILE(),
                                             unsigned line = __builtin_LINE()) noexcept {
        source_location where;
        where.file_ = file;
        where.line_ = line;
        return where;
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }
    constexpr unsigned column() const noexcept { return 0; }
    constexpr const char* function_name() const noexcept { return ""; }

private:
    const char* file_ = "";
    unsigned line_ = 0;
};
}  // namespace std
#endif
