/*
 * Drives AppLog through its static calls and compares the bytes of the daily log files it leaves
 * under the APPDATA directory. Most tests first install a ScriptedClock, which makes both the file
 * name and the stamps predictable, then wait for each returned task before reading the file back.
 * The clock hook is shared by the whole process and the log folder by all tests, so the clock is
 * taken out when it leaves scope and the fixture deletes the folder after each test. The later
 * tests cover blocked paths, a write limit and overlapping calls.
 */
#include "core/logging/app_log.h"

#include "support/file_size_limit.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <deque>
#include <vector>

namespace {

QString logsPath() {
    // TearDown deletes this folder recursively, so APPDATA must point at a disposable directory
    // while these tests run.
    return QDir(qEnvironmentVariable("APPDATA")).filePath(QStringLiteral("ZelmoVPN/logs"));
}

QString logFile(const QString &date) {
    return logsPath() + QStringLiteral("/app-") + date + QStringLiteral(".log");
}

// A file that is missing or cannot be opened reads as empty, so comparing with an empty result
// would not tell the two apart.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The result is dereferenced unchecked, so the text must parse. The texts used here carry no zone
// suffix, just as the expected stamps have none.
DateTime local(const char *text) {
    return *DateTime::parse(QString::fromLatin1(text));
}

// Hands out the given readings in turn, then keeps giving the last one.
class ScriptedClock {
public:
    // The hook captures this object's address, so every log call must be finished before the clock
    // leaves scope. The readings must not be empty, because read() takes the front without
    // checking.
    explicit ScriptedClock(std::deque<DateTime> readings) : _readings(std::move(readings)) {
        AppLog::setClockForTesting([this] { return read(); });
    }
    ~ScriptedClock() { AppLog::setClockForTesting({}); }
    int readCount() const { return _count; }

private:
    DateTime read() {
        ++_count;
        const DateTime value = _readings.front();
        // The last reading is never popped, so a single reading freezes time for any number of
        // calls.
        if (_readings.size() > 1)
            _readings.pop_front();
        return value;
    }
    std::deque<DateTime> _readings;
    int _count = 0;
};

class AppLogTest : public ::testing::Test {
protected:
    // Runs after the test body, when a ScriptedClock local to it is already gone.
    void TearDown() override { QDir(logsPath()).removeRecursively(); }
};

} // namespace

TEST_F(AppLogTest, WritesEachLevelInTheExactLineForm) {
    struct Case {
        const char *time;
        const char *expectedStamp;
    };
    // Microseconds appear only when they are not zero.
    const Case cases[] = {
        {"2026-03-07T09:05:41.123456", "2026-03-07T09:05:41.123456"},
        {"2026-03-07T09:05:41.120", "2026-03-07T09:05:41.120"},
        {"2026-03-07T23:00:00", "2026-03-07T23:00:00.000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time);
        ScriptedClock clock({local(c.time)});
        test::waitFor(AppLog::info(QStringLiteral("Zelmo VPN starting")));
        test::waitFor(AppLog::warn(QStringLiteral("second")));
        // _write takes the level as text, and a message that brings its own bracketed prefix must
        // come through unchanged. Two spaces follow the level whatever its length.
        test::waitFor(AppLog::_write(QStringLiteral("INFO"), QStringLiteral("[xray] own prefix")));
        const QByteArray stamp = QByteArray("[") + c.expectedStamp + "] ";
        EXPECT_EQ(readFile(logFile(QStringLiteral("2026-03-07"))), stamp + "INFO  Zelmo VPN starting\n" +
                                                                       stamp + "WARN  second\n" + stamp +
                                                                       "INFO  [xray] own prefix\n");
        // Three calls with two readings each, one for the file name and one for the stamp.
        EXPECT_EQ(clock.readCount(), 6);
        // All cases share one day and the log appends, so leftover lines would break the next
        // comparison.
        QFile::remove(logFile(QStringLiteral("2026-03-07")));
    }
}

TEST_F(AppLogTest, LineFromTheSystemClockHasTheIsoShapeAndTodaysFile) {
    const DateTime before = DateTime::now();
    test::waitFor(AppLog::info(QStringLiteral("hello")));
    const QString today = before.toIso8601String().left(10);
    const QString content = QString::fromUtf8(readFile(logFile(today)));
    // The second group of three digits is optional because the microseconds are left out when they
    // are zero.
    static const QRegularExpression shape(QStringLiteral(
        "^\\[(\\d{4}-\\d{2}-\\d{2})T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}(\\d{3})?\\] INFO  hello\\n$"));
    const QRegularExpressionMatch match = shape.match(content);
    ASSERT_TRUE(match.hasMatch()) << content.toStdString();
    EXPECT_EQ(match.captured(1), today);
    // A trailing Z would mark the stamp as UTC, but lines carry local time without a zone.
    EXPECT_FALSE(content.contains(QLatin1Char('Z')));
}

// The error text is joined to the message with " | " and the stack starts on a new line. A part
// that is not given leaves neither a separator nor an empty line.
TEST_F(AppLogTest, ErrorEntryCarriesTheErrorTextAndTheStackOnFollowingLines) {
    ScriptedClock clock({local("2026-03-07T10:00:00.000001")});
    test::waitFor(AppLog::error(QStringLiteral("update check"), QStringLiteral("SocketException: refused"),
                                QStringLiteral("#0 main (app.cpp:10)\n#1 start (app.cpp:2)")));
    test::waitFor(AppLog::error(QStringLiteral("only error"), QStringLiteral("boom")));
    test::waitFor(AppLog::error(QStringLiteral("only stack"), std::nullopt, QStringLiteral("#0 f")));
    test::waitFor(AppLog::error(QStringLiteral("bare")));
    EXPECT_EQ(readFile(logFile(QStringLiteral("2026-03-07"))),
              "[2026-03-07T10:00:00.000001] ERROR  update check | SocketException: refused\n"
              "#0 main (app.cpp:10)\n#1 start (app.cpp:2)\n"
              "[2026-03-07T10:00:00.000001] ERROR  only error | boom\n"
              "[2026-03-07T10:00:00.000001] ERROR  only stack\n#0 f\n"
              "[2026-03-07T10:00:00.000001] ERROR  bare\n");
}

TEST_F(AppLogTest, FileNameAndLineTimeComeFromTwoReadingsAcrossMidnight) {
    // The first reading names the file, the second stamps the line.
    ScriptedClock clock({local("2026-03-07T23:59:59.999999"), local("2026-03-08T00:00:00.000002"),
                         local("2026-03-08T00:00:01")});
    test::waitFor(AppLog::info(QStringLiteral("across")));
    test::waitFor(AppLog::info(QStringLiteral("after")));
    EXPECT_EQ(readFile(logFile(QStringLiteral("2026-03-07"))), "[2026-03-08T00:00:00.000002] INFO  across\n");
    EXPECT_EQ(readFile(logFile(QStringLiteral("2026-03-08"))), "[2026-03-08T00:00:01.000] INFO  after\n");
}

TEST_F(AppLogTest, AppendsToAnExistingFileOfTheDay) {
    // Opening a QFile does not create missing folders, so the path has to exist first.
    QDir().mkpath(logsPath());
    {
        // The inner scope closes the file, which flushes the earlier line before AppLog appends.
        QFile file(logFile(QStringLiteral("2026-03-07")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier line\n");
    }
    ScriptedClock clock({local("2026-03-07T12:00:00")});
    test::waitFor(AppLog::warn(QStringLiteral("later")));
    EXPECT_EQ(readFile(logFile(QStringLiteral("2026-03-07"))),
              "earlier line\n[2026-03-07T12:00:00.000] WARN  later\n");
}

TEST_F(AppLogTest, UnwritableLogsCompleteWithoutErrorAndWriteNothing) {
    const QString appData = QDir(qEnvironmentVariable("APPDATA")).filePath(QStringLiteral("ZelmoVPN"));
    ScriptedClock clock({local("2026-03-07T12:00:00")});
    struct Case {
        const char *name;
        std::function<void()> breakIt;
    };
    const Case cases[] = {
        // A regular file where the logs folder belongs: even root cannot create the folder.
        {"logs folder is a file",
         [&] {
             QDir().mkpath(appData);
             QFile file(logsPath());
             // ASSERT_TRUE returns from this lambda only, so the loop below would go on after a
             // failure here.
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
        // A folder where the day's file belongs: it cannot be opened for appending.
        {"day file is a folder", [&] { ASSERT_TRUE(QDir().mkpath(logFile(QStringLiteral("2026-03-07")))); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case put in the way, since a file and a folder cannot share the
        // logs path.
        QDir(appData).removeRecursively();
        c.breakIt();
        EXPECT_NO_THROW(test::waitFor(AppLog::info(QStringLiteral("lost"))));
        EXPECT_NO_THROW(
            test::waitFor(AppLog::error(QStringLiteral("lost"), QStringLiteral("e"), QStringLiteral("s"))));
        // Only files are listed, so the folder standing in for the day's file does not count as
        // output.
        QDirIterator it(appData, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QStringList written;
        while (it.hasNext())
            written << it.next();
        // In the first case the blocking file is itself the one entry found. The next check makes
        // sure it is still zero bytes long.
        const QStringList expected = QFileInfo(logsPath()).isFile() ? QStringList{logsPath()} : QStringList{};
        EXPECT_EQ(written, expected);
        EXPECT_EQ(QFileInfo(logsPath()).isFile() ? QFileInfo(logsPath()).size() : 0, 0);
    }
    // Takes away the parent folder too, which TearDown would leave behind.
    QDir(appData).removeRecursively();
}

TEST_F(AppLogTest, FullDiskLosesTheLineSilently) {
    ScriptedClock clock({local("2026-03-07T12:00:00")});
    {
        // The limit lasts for the inner scope only, so the second call can write again. The final
        // comparison also shows that no fragment of the lost line stayed behind.
        FileSizeLimit limit(0);
        EXPECT_NO_THROW(test::waitFor(AppLog::info(QStringLiteral("lost"))));
    }
    test::waitFor(AppLog::info(QStringLiteral("kept")));
    EXPECT_EQ(readFile(logFile(QStringLiteral("2026-03-07"))), "[2026-03-07T12:00:00.000] INFO  kept\n");
}

TEST_F(AppLogTest, OverlappingCallsNeverMixWithinALine) {
    ScriptedClock clock({local("2026-03-07T12:00:00")});
    constexpr int kCalls = 64;
    constexpr int kLength = 20000;
    // QCoro tasks start when they are called, so all 64 are begun before the first one is waited
    // for.
    std::vector<QCoro::Task<>> running;
    for (int i = 0; i < kCalls; ++i) {
        // The letter follows from the call number and wraps after 26, so call 27 writes B.
        const QChar mark = QChar(u'A' + i % 26);
        running.push_back(AppLog::info(QString::number(i) + QLatin1Char(':') + QString(kLength, mark)));
    }
    for (QCoro::Task<> &task : running)
        test::waitFor(std::move(task));

    const QList<QByteArray> lines = readFile(logFile(QStringLiteral("2026-03-07"))).split('\n');
    // Each line ends with a newline, so splitting 64 lines gives 65 pieces, the last one empty.
    ASSERT_EQ(lines.size(), kCalls + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    QSet<int> seen;
    // One captured letter plus 19999 repeats of it makes the full 20000. The regex engine caps a
    // repeat count at 65535, which bounds kLength.
    static const QRegularExpression shape(
        QStringLiteral("^\\[2026-03-07T12:00:00\\.000\\] INFO  (\\d+):([A-Z])\\2{%1}$").arg(kLength - 1));
    // The index counts lines, not calls: the number is read from the line itself, so any order of
    // arrival passes.
    for (qsizetype i = 0; i < kCalls; ++i) {
        const QRegularExpressionMatch match = shape.match(QString::fromLatin1(lines[i]));
        ASSERT_TRUE(match.hasMatch()) << "line " << i << " is mixed";
        const int call = match.captured(1).toInt();
        EXPECT_EQ(match.captured(2).at(0), QChar(u'A' + call % 26));
        seen.insert(call);
    }
    // Together with the line count, 64 distinct numbers mean that no call was lost or written
    // twice.
    EXPECT_EQ(seen.size(), kCalls);
}
