/*
 * Checks how the output of a running engine reaches the log. The first test calls splitLines
 * directly, with no process involved. The others go through the fixture, whose run() attaches the
 * reader to a shell process, waits for the process to end and then for the log writer to have
 * nothing pending. After that order of waits, a test can read the daily log as a finished result.
 */
#include "core/vpn/engine_output_reader.h"

#include "support/daily_log.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

TEST(EngineOutputReader, SplitsAChunkIntoTrimmedLines) {
    struct Case {
        QString chunk;
        QStringList lines;
    };
    // The second case has it all: "\r" goes with the trimmed blanks, the empty and blank pieces
    // vanish, and "last" is returned although no line end follows it.
    const std::vector<Case> cases = {
        {QStringLiteral("one\ntwo\n"), {QStringLiteral("one"), QStringLiteral("two")}},
        {QStringLiteral("  padded  \r\n\n\n  \nlast"), {QStringLiteral("padded"), QStringLiteral("last")}},
        {QStringLiteral(""), {}},
        {QStringLiteral("\n \t\n"), {}},
        {QStringLiteral("no line end"), {QStringLiteral("no line end")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EngineOutputReader::splitLines(c.chunk), c.lines) << c.chunk.toStdString();
}

// A real process printing on both channels, some of it in two pieces with a pause between.
class EngineOutputReaderProcess : public ::testing::Test {
protected:
    // The tests compare exact line counts, so entries left by an earlier test would break them.
    void SetUp() override { daily_log::clear(); }
    void run(const QString &script, EngineOutputReader::LineHandler onErrorLine = {}) {
        QObject context;
        QProcess process;
        // The reader is attached before the start, so that nothing the script prints early can be
        // missed.
        EngineOutputReader::attach(&process, &context, QStringLiteral("[engine] "), writer,
                                   std::move(onErrorLine));
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        ASSERT_TRUE(process.waitForStarted());
        ASSERT_TRUE(test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000));
        // This wait has to come second: pending is also 0 before the first output arrives, so on
        // its own it could pass too early.
        ASSERT_TRUE(test::waitUntil([&] { return writer.pending() == 0; }, 10000));
    }
    // Being a member, the writer outlives the process in run() and is new for each test.
    EngineLogWriter writer;
};

TEST_F(EngineOutputReaderProcess, LogsStandardOutputAtInfoAndStandardErrorAtWarn) {
    QStringList errorLines;
    run(QStringLiteral("printf 'started\\n\\n  spaced  \\n'; printf 'trouble here\\n' >&2"),
        [&](const QString &line) { errorLines.append(line); });
    EXPECT_TRUE(daily_log::waitFor(QStringLiteral("INFO"), QStringLiteral("[engine] started")));
    EXPECT_TRUE(daily_log::waitFor(QStringLiteral("INFO"), QStringLiteral("[engine] spaced")));
    EXPECT_TRUE(daily_log::waitFor(QStringLiteral("WARN"), QStringLiteral("[engine] trouble here")));
    // The handler gets the trimmed line without the "[engine] " prefix, and nothing from standard
    // output.
    EXPECT_EQ(errorLines, QStringList{QStringLiteral("trouble here")});
    EXPECT_EQ(daily_log::lines().size(), 3) << "empty pieces are skipped";
}

// The pause makes the halves arrive as separate chunks. The reader logs an unfinished line at once
// instead of holding it for its end, and trims the second half's leading space.
TEST_F(EngineOutputReaderProcess, ALineInTwoChunksIsTwoEntries) {
    run(QStringLiteral("printf 'first half'; sleep 0.4; printf ' second half\\n'"));
    EXPECT_TRUE(daily_log::waitFor(QStringLiteral("INFO"), QStringLiteral("[engine] first half")));
    EXPECT_TRUE(daily_log::waitFor(QStringLiteral("INFO"), QStringLiteral("[engine] second half")));
}

// Octal 377 and 376 never occur in UTF-8, so each becomes one U+FFFD. Octal 303 and 251 together
// are "é": the first byte is held back over the pause, which gives "caf" and then "é au lait" with
// no replacement character.
TEST_F(EngineOutputReaderProcess, InvalidBytesAreReplacedAndACharacterSplitBetweenReadsStaysWhole) {
    run(QStringLiteral(
        "printf 'bad \\377\\376 bytes\\n'; printf 'caf\\303'; sleep 0.4; printf '\\251 au lait\\n'"));
    EXPECT_TRUE(
        daily_log::waitFor(QStringLiteral("INFO"), QStringLiteral("[engine] bad \uFFFD\uFFFD bytes")));
    EXPECT_TRUE(daily_log::waitFor(QStringLiteral("INFO"), QStringLiteral("[engine] caf")));
    EXPECT_TRUE(daily_log::waitFor(QStringLiteral("INFO"), QStringLiteral("[engine] \u00e9 au lait")));
}

TEST_F(EngineOutputReaderProcess, AFloodIsLoggedInOrder) {
    run(QStringLiteral("i=1; while [ $i -le 3000 ]; do echo \"line $i\"; i=$((i+1)); done"));
    const QStringList lines = daily_log::lines();
    // A line cut between two reads would count as two entries, so the exact count also shows that
    // none was cut.
    ASSERT_EQ(lines.size(), 3000);
    for (int i = 0; i < lines.size(); ++i)
        ASSERT_TRUE(lines[i].endsWith(QStringLiteral("INFO  [engine] line %1").arg(i + 1)))
            << lines[i].toStdString();
}

} // namespace
