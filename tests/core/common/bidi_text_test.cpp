#include "core/common/bidi_text.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

// Outside text inside the app's sentences: one isolate around it, and no control of its own that
// could close the isolate early or reverse what follows.
TEST(BidiText, IsolatesOutsideTextAndDropsItsDirectionControls) {
    const struct {
        QString outside;
        QString inner;
    } cases[] = {
        {QStringLiteral("Germany"), QStringLiteral("Germany")},
        {QString::fromUtf16(u"تهران"), QString::fromUtf16(u"تهران")},
        {QString(), QString()},
        // Right-to-left override, embeddings, isolates and a stray closing isolate.
        {QString::fromUtf16(u"Ger\u202Emany"), QStringLiteral("Germany")},
        {QString::fromUtf16(u"\u202A\u202B\u202C\u202D\u202Ex"), QStringLiteral("x")},
        {QString::fromUtf16(u"a\u2069\u202Eb"), QStringLiteral("ab")},
        {QString::fromUtf16(u"\u2066a\u2067b\u2068c"), QStringLiteral("abc")},
        // Marks and joiners are letters' business, not controls of the sentence: kept.
        {QString::fromUtf16(u"a\u200Eb\u200Fc\u200Cd"), QString::fromUtf16(u"a\u200Eb\u200Fc\u200Cd")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.outside.toStdString());
        EXPECT_EQ(BidiText::isolated(c.outside), QChar(0x2068) + c.inner + QChar(0x2069));
    }
}
