#include <gtest/gtest.h>

#include <string>

#include "console/byte_scan.h"

namespace pipeval {
namespace {

// Every byte value at every position of texts of 0 to 20 characters, against
// the plain definition.
TEST(ByteScan, AgreesWithTheCharacterByCharacterTestForEveryByteAndPosition) {
    for (std::size_t length = 1; length <= 20; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (int b = 0; b < 256; ++b) {
                std::string text(length, 'a');
                text[at] = static_cast<char>(b);
                bool plain = b >= 32 && b <= 126;
                ASSERT_EQ(isPlainAscii(text), plain) << length << " " << at << " " << b;
            }
        }
    }
    EXPECT_TRUE(isPlainAscii(""));
}

}  // namespace
}  // namespace pipeval
