// How messages quote the text they name: whole when short, in part when long.
#include <gtest/gtest.h>

#include <string>

#include "batch/text.h"

namespace pipeval::batch {
namespace {

TEST(Quoted, ALongTextIsQuotedInPartWithItsLength) {
    EXPECT_EQ(quoted(""), "\"\"");
    EXPECT_EQ(quoted("3o"), "\"3o\"");
    EXPECT_EQ(quoted(std::string(60, 'x')), "\"" + std::string(60, 'x') + "\"");
    EXPECT_EQ(quoted(std::string(61, 'x')), "\"" + std::string(60, 'x') + "...\" (61 characters)");
    // Characters of UTF-8, not bytes: 60 of "é" are 120 bytes and quoted whole; none is cut in two.
    std::string accents;
    for (int i = 0; i < 60; ++i) accents += "\xC3\xA9";
    EXPECT_EQ(quoted(accents), "\"" + accents + "\"");
    EXPECT_EQ(quoted(accents + "\xE2\x82\xAC"), "\"" + accents + "...\" (61 characters)");
    EXPECT_EQ(quoted("a" + accents), "\"a" + accents.substr(0, 118) + "...\" (61 characters)");
}

}  // namespace
}  // namespace pipeval::batch
