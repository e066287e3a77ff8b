/*
 * Pins the status order, so a check such as >= connecting also holds for connected and error.
 */
#include "core/models/vpn_status.h"

#include <gtest/gtest.h>

TEST(VpnStatus, ValuesCompareByTheirOrder) {
    EXPECT_LT(VpnStatus::disconnected, VpnStatus::connecting);
    EXPECT_LT(VpnStatus::connecting, VpnStatus::connected);
    EXPECT_LT(VpnStatus::connected, VpnStatus::error);
    EXPECT_GE(VpnStatus::connected, VpnStatus::connecting);
}
