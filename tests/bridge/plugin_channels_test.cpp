/*
 * Checks that the plugin channel names are distinct and share one prefix.
 */
#include "bridge/plugin_channels.h"
#include "bridge/view_channel.h"
#include "bridge/windows_channel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(PluginChannels, EveryChannelHasItsOwnName) {
    std::set<std::string> names{bridge::kWindowsChannel, bridge::kViewChannel};
    for (const auto channel : bridge::kHostPluginChannels) {
        SCOPED_TRACE(std::string(channel));
        EXPECT_TRUE(channel.starts_with("zelmo/"));
        EXPECT_TRUE(names.insert(std::string(channel)).second) << "used twice";
    }
    // Two seeded names plus four from the list. This also catches equal seeds, which the loop
    // cannot see.
    EXPECT_EQ(names.size(), 6u);
}
