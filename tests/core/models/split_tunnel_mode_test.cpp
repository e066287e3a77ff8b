/*
 * Pins the link between a split tunnel mode, its index and its stored name. A name from name()
 * must read back through fromStorage() as the same mode, and the other stored texts tried here,
 * like a missing value, fall back to bypassSelected, the default.
 */
#include "core/models/split_tunnel_mode.h"

#include <gtest/gtest.h>

TEST(SplitTunnelMode, DefaultIsBypassSelectedAndIndicesFollowDeclarationOrder) {
    EXPECT_EQ(SplitTunnelMode(), SplitTunnelMode::bypassSelected);
    EXPECT_EQ(SplitTunnelMode(SplitTunnelMode::bypassSelected).index(), 0);
    EXPECT_EQ(SplitTunnelMode(SplitTunnelMode::onlySelected).index(), 1);
}

TEST(SplitTunnelMode, StoredNamesRoundTrip) {
    EXPECT_EQ(SplitTunnelMode(SplitTunnelMode::bypassSelected).name(), QStringLiteral("bypassSelected"));
    EXPECT_EQ(SplitTunnelMode(SplitTunnelMode::onlySelected).name(), QStringLiteral("onlySelected"));
    for (const SplitTunnelMode mode : {SplitTunnelMode::bypassSelected, SplitTunnelMode::onlySelected})
        EXPECT_EQ(SplitTunnelMode::fromStorage(mode.name()), mode);
}

TEST(SplitTunnelMode, OnlyTheExactNameSelectsOnlySelected) {
    EXPECT_EQ(SplitTunnelMode::fromStorage(QStringLiteral("onlySelected")), SplitTunnelMode::onlySelected);
    // Matching is case-sensitive and untrimmed. Even "1" gives bypassSelected, although 1 is the
    // index of onlySelected: indices are not a storage format.
    for (const char *text :
         {"OnlySelected", "onlyselected", " onlySelected", "onlySelected ", "", "1", "bypass"})
        EXPECT_EQ(SplitTunnelMode::fromStorage(QString::fromLatin1(text)), SplitTunnelMode::bypassSelected)
            << text;
    EXPECT_EQ(SplitTunnelMode::fromStorage(std::nullopt), SplitTunnelMode::bypassSelected);
}
