#include "core/common/bidi_text.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

QString fsi(const QString &inner) {
    return QChar(0x2068) + inner + QChar(0x2069);
}

} // namespace

// Outside text on one line: one isolate around it, no control of its own that could close the
// isolate early or reverse what follows, and no break that would start a second line.
TEST(BidiText, IsolatesOutsideTextOnOneLine) {
    const struct {
        QString outside;
        QString shown;
    } cases[] = {
        {QStringLiteral("Germany"), fsi(QStringLiteral("Germany"))},
        {QString::fromUtf16(u"تهران"), fsi(QString::fromUtf16(u"تهران"))},
        {QString(), QString()},
        // Right-to-left override, embeddings, isolates and a stray closing isolate.
        {QString::fromUtf16(u"Ger\u202Emany"), fsi(QStringLiteral("Germany"))},
        {QString::fromUtf16(u"\u202A\u202B\u202C\u202D\u202Ex"), fsi(QStringLiteral("x"))},
        {QString::fromUtf16(u"a\u2069\u202Eb"), fsi(QStringLiteral("ab"))},
        {QString::fromUtf16(u"\u2066a\u2067b\u2068c"), fsi(QStringLiteral("abc"))},
        {QString::fromUtf16(u"\u202E\u2066"), QString()},
        // Marks and joiners are letters' business, not controls of the sentence: kept.
        {QString::fromUtf16(u"a\u200Eb\u200Fc\u200Cd"), fsi(QString::fromUtf16(u"a\u200Eb\u200Fc\u200Cd"))},
        // Every line break and other control is one space, however many come together.
        {QStringLiteral("Berlin\nRoute: via VPN"), fsi(QStringLiteral("Berlin Route: via VPN"))},
        {QStringLiteral("a\r\nb"), fsi(QStringLiteral("a b"))},
        {QString::fromUtf16(u"a\u2028b\u2029c\u0085d"), fsi(QStringLiteral("a b c d"))},
        {QString::fromUtf16(u"a\tb\u0001c\u001Bd\u007Fe\u009Bf\u000Bg\u000Ch"),
         fsi(QStringLiteral("a b c d e f g h"))},
        {QString::fromUtf16(u"a\n\u202E\nb"), fsi(QStringLiteral("a b"))},
        {QStringLiteral("\n"), fsi(QStringLiteral(" "))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.outside.toStdString());
        EXPECT_EQ(BidiText::isolated(c.outside), c.shown);
        const QString line = c.shown.isEmpty() ? QString() : c.shown.mid(1, c.shown.size() - 2);
        EXPECT_EQ(BidiText::oneLine(c.outside), line);
    }
}

// Paragraphs keep their breaks, each isolated and cleaned on its own.
TEST(BidiText, IsolatesEachParagraph) {
    const struct {
        QString outside;
        QString shown;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("One"), fsi(QStringLiteral("One"))},
        {QString::fromUtf16(u"Fixes\r\n- a\u202Eb\n\n- c\u2069"), fsi(QStringLiteral("Fixes")) + "\n" +
                                                                      fsi(QStringLiteral("- ab")) + "\n\n" +
                                                                      fsi(QStringLiteral("- c"))},
        {QString::fromUtf16(u"a\rb\u2028c\u2029d\u0085e\u000Bf\u000Cg"),
         fsi("a") + "\n" + fsi("b") + "\n" + fsi("c") + "\n" + fsi("d") + "\n" + fsi("e") + "\n" + fsi("f") +
             "\n" + fsi("g")},
        {QString::fromUtf16(u"a\tb\u001Bc\n"), fsi(QStringLiteral("a b c")) + "\n"},
        {QString::fromUtf16(u"\u2067\n\u202E"), QStringLiteral("\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.outside.toStdString());
        EXPECT_EQ(BidiText::paragraphs(c.outside), c.shown);
    }
}
