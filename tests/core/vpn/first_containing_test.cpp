/*
 * Checks a search that gives, for each word, the index of the first text containing it, or -1 when
 * there is none. A hand-written table covers the edge cases, and random short texts are compared
 * with plainly(), a direct nested loop. The table is run through plainly() as well, so a wrong
 * expectation there is told apart from a wrong search.
 */
#include "core/vpn/first_containing.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace {

// Every word against every text, as the plain rule reads.
QList<qsizetype> plainly(const QList<QString> &texts, const QList<QString> &words) {
    QList<qsizetype> result;
    for (const QString &word : words) {
        qsizetype first = -1;
        // The loop stops at the first hit, so a later text cannot replace an earlier index. An
        // empty word is contained in any text, so it gives 0, or -1 when there are no texts.
        for (qsizetype i = 0; i < texts.size() && first < 0; ++i)
            if (texts[i].contains(word))
                first = i;
        result.append(first);
    }
    return result;
}

// The expected list holds one index per word, in the order of the words, repeated words included.
struct Case {
    const char *what;
    QList<QString> texts;
    QList<QString> words;
    QList<qsizetype> expected;
};

// In the row with "germany 2", "us east" and "mirror-usa", the word "usa" is found only at 2,
// while its beginning "us" is already found at 1, and "man" sits inside "germany" at 0. A search
// that handles all words together must report these overlapping hits separately.
TEST(FirstContaining, FindsTheFirstTextOfEachWord) {
    const QList<Case> cases = {
        {"no texts", {}, {QStringLiteral("a"), QString()}, {-1, -1}},
        {"no words", {QStringLiteral("abc")}, {}, {}},
        {"the empty word is in the first text", {QString(), QStringLiteral("a")}, {QString()}, {0}},
        {"a word inside a longer one",
         {QStringLiteral("germany 2"), QStringLiteral("us east"), QStringLiteral("mirror-usa")},
         {QStringLiteral("usa"), QStringLiteral("us"), QStringLiteral("germany"), QStringLiteral("man")},
         {2, 1, 0, 0}},
        {"a word that ends where another fails",
         {QStringLiteral("xabcx"), QStringLiteral("abd"), QStringLiteral("bcd")},
         {QStringLiteral("abd"), QStringLiteral("bc"), QStringLiteral("bcd"), QStringLiteral("c")},
         {1, 0, 2, 0}},
        {"a word longer than every text", {QStringLiteral("ab")}, {QStringLiteral("abc")}, {-1}},
        {"the same word twice",
         {QStringLiteral("x"), QStringLiteral("tokyo")},
         {QStringLiteral("tokyo"), QStringLiteral("tokyo")},
         {1, 1}},
        {"repeated letters",
         {QStringLiteral("aaab")},
         {QStringLiteral("aab"), QStringLiteral("aaaa")},
         {0, -1}},
        {"Persian and flags",
         {QStringLiteral("\U0001F1E9\U0001F1EA \u0622\u0644\u0645\u0627\u0646"),
          QStringLiteral("\u0641\u0631\u0627\u0646\u0633\u0647")},
         {QStringLiteral("\u0641\u0631\u0627\u0646\u0633\u0647"), QStringLiteral("\U0001F1EA"),
          QStringLiteral("\u0622\u0644")},
         {1, 0, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(firstContaining::find(c.texts, c.words), c.expected) << c.what;
        EXPECT_EQ(plainly(c.texts, c.words), c.expected) << c.what << " (the table itself)";
    }
}

TEST(FirstContaining, AgreesWithThePlainRuleOnManyOverlappingWords) {
    // Few letters, so words overlap, repeat and sit inside one another everywhere.
    QRandomGenerator random(41);
    // bounded() excludes its upper end, so lengths run from 0 to longest and letters from a to c.
    // Empty texts and empty words therefore can occur. The fixed seed repeats the same data in
    // each run.
    const auto text = [&random](int longest) {
        QString t;
        const int length = int(random.bounded(longest + 1));
        for (int i = 0; i < length; ++i)
            t.append(QChar(u'a' + random.bounded(3)));
        return t;
    };
    for (int round = 0; round < 50; ++round) {
        QList<QString> texts;
        QList<QString> words;
        for (int i = 0; i < 30; ++i)
            texts.append(text(12));
        for (int i = 0; i < 40; ++i)
            words.append(text(6));
        ASSERT_EQ(firstContaining::find(texts, words), plainly(texts, words)) << "round " << round;
    }
}

} // namespace
