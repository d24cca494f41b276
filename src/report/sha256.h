#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pipeval::report {

// SHA-256 (FIPS 180-4), fed in pieces: the report names the input file by
// its digest so that a reader can check it has the same data.
class Sha256 {
public:
    Sha256();
    void update(const void* data, std::size_t size);
    std::array<std::uint8_t, 32> finish();

private:
    void block(const std::uint8_t* p);
    std::array<std::uint32_t, 8> h_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;
};

std::string hexDigest(const std::array<std::uint8_t, 32>& digest);
std::string sha256Hex(std::string_view bytes);
// The digest of a regular file's bytes, or nothing when it is not one or cannot be read.
std::optional<std::string> sha256OfFile(const std::string& path);

}  // namespace pipeval::report
