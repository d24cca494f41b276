#include <gtest/gtest.h>

#include "console/console.h"

namespace pipeval {
namespace {

TEST(ConsoleStart, FoundDisplayIsLightGreyOnBlack) {
    Console c;
    EXPECT_EQ(c.attribute(), 0x07);
    EXPECT_EQ(c.cursorRow(), 1);
    EXPECT_EQ(c.cursorColumn(), 1);
}

}  // namespace
}  // namespace pipeval
