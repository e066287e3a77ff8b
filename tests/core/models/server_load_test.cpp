#include "core/models/server_load.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(ServerLoad, ValuesCompareByTheirOrder) {
    EXPECT_LT(ServerLoad::healthy, ServerLoad::busy);
    EXPECT_LT(ServerLoad::busy, ServerLoad::full);
    EXPECT_EQ(std::max({ServerLoad::busy, ServerLoad::full, ServerLoad::healthy}), ServerLoad::full);
}
