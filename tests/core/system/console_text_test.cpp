#include "core/system/console_text.h"

#include <gtest/gtest.h>

// Names and paths outside ASCII survive in the code page the output was written in.
TEST(ConsoleText, DecodesInTheCodePageItIsGiven) {
    const QString name = QStringLiteral("Caf\u00e9 M\u00fcller");
    EXPECT_EQ(ConsoleText::decode(name.toUtf8(), std::nullopt), name);
    EXPECT_EQ(ConsoleText::decode(name.toUtf8(), ConsoleText::kUtf8CodePage), name);
    EXPECT_EQ(ConsoleText::decode(name.toLatin1(), ConsoleText::kLatin1CodePage), name);
    // Read as UTF-8, the Latin-1 bytes would not give the name back.
    EXPECT_NE(ConsoleText::decode(name.toLatin1(), std::nullopt), name);
}

TEST(ConsoleText, OutputIsUtf8AwayFromWindows) {
#ifndef Q_OS_WIN
    EXPECT_EQ(ConsoleText::outputCodePage(), std::nullopt);
#else
    EXPECT_TRUE(ConsoleText::outputCodePage().has_value());
#endif
}
