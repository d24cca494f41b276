#include "io/same_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace pipeval::io {

namespace {

// What a path names: its device and inode when it exists, else the path resolved.
struct FileKey {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string resolved;

    bool operator==(const FileKey& other) const {
        if (exists != other.exists) return false;
        return exists ? device == other.device && inode == other.inode : resolved == other.resolved;
    }
};

// The key of a file an output could replace; nullopt for a device, a pipe, a
// terminal, and for standard input or output when it is not a regular file.
std::optional<FileKey> replaceableKey(const NamedFile& file, int standardStream) {
    struct stat st {};
    const bool known = file.standard ? fstat(standardStream, &st) == 0 : stat(file.path.c_str(), &st) == 0;
    if (known) {
        if (!S_ISREG(st.st_mode)) return std::nullopt;
        return FileKey{true, st.st_dev, st.st_ino, {}};
    }
    if (file.standard || file.path.empty()) return std::nullopt;
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(file.path, error);
    return FileKey{false, 0, 0, error ? file.path : resolved.string()};
}

std::string described(const NamedFile& file) { return file.standard ? file.name : file.name + " " + file.path; }

}  // namespace

std::string outputOverInput(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs) {
    std::vector<std::pair<const NamedFile*, FileKey>> inputKeys;
    for (const NamedFile& input : inputs)
        if (const auto key = replaceableKey(input, STDIN_FILENO)) inputKeys.emplace_back(&input, *key);
    for (const NamedFile& output : outputs) {
        const auto key = replaceableKey(output, STDOUT_FILENO);
        if (!key) continue;
        for (const auto& [input, inputKey] : inputKeys)
            if (inputKey == *key) return described(output) + ": the same file as " + described(*input);
    }
    return {};
}

std::string outputOverOutput(const std::vector<NamedFile>& outputs) {
    std::vector<std::pair<const NamedFile*, FileKey>> earlier;
    for (const NamedFile& output : outputs) {
        const auto key = replaceableKey(output, STDOUT_FILENO);
        if (!key) continue;
        for (const auto& [other, otherKey] : earlier)
            if (otherKey == *key) return described(output) + ": the same file as " + described(*other);
        earlier.emplace_back(&output, *key);
    }
    return {};
}

}  // namespace pipeval::io
