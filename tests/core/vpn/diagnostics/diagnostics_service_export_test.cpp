/*
 * Checks how DiagnosticsService gathers the engine logs and the daily app logs into one redacted
 * text file, and when it gives none instead. The fixture empties the logs folder and both engine
 * folders before each test, so the sources are exactly what the test writes. Tests then call
 * exportLogs and compare the returned path, the files left behind and the exact bytes. Separate
 * tests pin the export's file name, the daily log name rule and the engine folder lookup.
 */
#include "core/common/date_time.h"
#include "core/storage/app_paths.h"
#include "core/vpn/diagnostics_service.h"

#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace {

class DiagnosticsExport : public ::testing::Test {
protected:
    // One test calls this again for each of its cases, so it must leave the same empty folders
    // however often it runs.
    void SetUp() override {
        logs = test::waitFor(AppPaths::logsDir());
        for (const QString &folder : {logs.path(), DiagnosticsService::_xrayEngineFolder(),
                                      DiagnosticsService::_singboxEngineFolder()}) {
            // Removing the whole tree also clears folders that a test made inside it, such as
            // those that block export names. The folder is then made anew because the write
            // helpers create files only.
            QDir(folder).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(folder));
        }
    }

    static void write(const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    void writeLog(const QString &name, const QByteArray &bytes) { write(logs.filePath(name), bytes); }
    static void writeXrayLog(const QByteArray &bytes) {
        write(QDir(DiagnosticsService::_xrayEngineFolder()).filePath(QStringLiteral("xray.log")), bytes);
    }
    static void writeTunnelLog(const QByteArray &bytes) {
        write(QDir(DiagnosticsService::_singboxEngineFolder()).filePath(QStringLiteral("box.log")), bytes);
    }

    // Goes by the name prefix and takes files only, so a folder that bears an export name is not
    // counted.
    QStringList exportFiles() const {
        return logs.entryList({QStringLiteral("zelmo-logs-*")}, QDir::Files, QDir::Name);
    }

    // Gives a marker text when the file does not open, so a comparison fails visibly instead of
    // taking the file for an empty one.
    static QByteArray contentOf(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    QDir logs;
};

} // namespace

TEST_F(DiagnosticsExport, NothingToExportGivesNoneAndWritesNoFile) {
    EXPECT_EQ(test::waitFor(DiagnosticsService::exportLogs()), std::nullopt);
    // Folders and hidden entries are listed too, so a leftover temporary file would also show.
    EXPECT_TRUE(logs.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // Sources that are blank once read (or once redacted, which never empties a line) count as
    // nothing, and so do files that are not daily logs.
    writeXrayLog("");
    writeTunnelLog("  \n\t\r\n");
    writeLog(QStringLiteral("app-2026-03-07.log"), "\n\n");
    writeLog(QStringLiteral("notes.txt"), "not a log");
    EXPECT_EQ(test::waitFor(DiagnosticsService::exportLogs()), std::nullopt);
    EXPECT_TRUE(exportFiles().isEmpty());
}

TEST_F(DiagnosticsExport, WritesEngineLogsThenDailyLogsInSectionsRedacted) {
    // Redaction must take the token's value alone: abc123 is replaced, while the comma and the
    // text after it stay.
    writeXrayLog("xray started token=abc123, ok\n");
    // Two newlines follow each source's content. This one has no newline of its own, so its
    // section ends in two, where the others end in three.
    writeTunnelLog("tunnel up for user@example.com");
    // The later day is written first but expected last, so the order of the sections cannot come
    // from the order of writing.
    writeLog(QStringLiteral("app-2026-03-07.log"), "[2026-03-07T09:00:00.000] INFO  second day\n");
    writeLog(QStringLiteral("app-2026-03-06.log"), "[2026-03-06T23:59:59.000] WARN  first day\n");
    // Not taken: an earlier export, and a file that is not a daily log.
    writeLog(QStringLiteral("zelmo-logs-2026-03-05T10-00-00.txt"), "===== app =====\nold export\n\n");
    writeLog(QStringLiteral("notes.txt"), "not a log");
    // A folder whose name fits the daily log pattern must neither be read as a log nor make the
    // export fail.
    ASSERT_TRUE(logs.mkdir(QStringLiteral("app-folder.log")));

    const std::optional<QString> path = test::waitFor(DiagnosticsService::exportLogs());
    ASSERT_TRUE(path.has_value());
    const QFileInfo written(*path);
    EXPECT_TRUE(written.isAbsolute());
    EXPECT_EQ(written.absolutePath(), logs.absolutePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^zelmo-logs-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.txt$)"))
                    .match(written.fileName())
                    .hasMatch())
        << written.fileName().toStdString();

    EXPECT_EQ(contentOf(*path).toStdString(), "===== xray =====\n"
                                              "xray started token=[REDACTED], ok\n"
                                              "\n\n"
                                              "===== tunnel =====\n"
                                              "tunnel up for [EMAIL_REDACTED]\n"
                                              "\n"
                                              "===== app =====\n"
                                              "[2026-03-06T23:59:59.000] WARN  first day\n"
                                              "\n\n"
                                              "===== app =====\n"
                                              "[2026-03-07T09:00:00.000] INFO  second day\n"
                                              "\n\n");
}

TEST_F(DiagnosticsExport, LaterExportsDoNotTakeInEarlierOnes) {
    writeLog(QStringLiteral("app-2026-03-07.log"), "one line\n");
    const std::optional<QString> first = test::waitFor(DiagnosticsService::exportLogs());
    ASSERT_TRUE(first.has_value());
    // A new second gives a new name, so both exports stay side by side.
    QThread::msleep(1100);
    const std::optional<QString> second = test::waitFor(DiagnosticsService::exportLogs());
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*first, *second);
    EXPECT_EQ(exportFiles().size(), 2);
    // A single section is expected; had the first export been taken in, its text would appear here
    // as well.
    EXPECT_EQ(contentOf(*second), QByteArray("===== app =====\none line\n\n\n"));
}

TEST_F(DiagnosticsExport, SourceThatIsNotValidUtf8GivesNoneAndWritesNothing) {
    struct Case {
        const char *name;
        bool inEngineLog;
        QByteArray bytes;
    };
    // One bad source is enough to give up the whole export, even with a good daily log beside it.
    // In the cut-off case the last byte opens a two-byte sequence and the file ends before the
    // second byte, which must count as invalid and not as text still to come.
    const QList<Case> cases = {
        {"stray byte", false, QByteArray("ok line\n\xff\xfe more\n")},
        {"cut-off sequence", false, QByteArray("ends inside a letter \xd8")},
        {"encoded surrogate", true, QByteArray("\xed\xa0\x80")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the bad file of the previous case, which would otherwise make this case give none
        // for the wrong reason.
        SetUp();
        writeLog(QStringLiteral("app-2026-03-07.log"), "a good day\n");
        // The bad bytes go either into an engine log or into a second daily log, so both kinds of
        // source are covered.
        if (c.inEngineLog)
            writeXrayLog(c.bytes);
        else
            writeLog(QStringLiteral("app-2026-03-08.log"), c.bytes);
        EXPECT_EQ(test::waitFor(DiagnosticsService::exportLogs()), std::nullopt);
        EXPECT_TRUE(exportFiles().isEmpty());
    }
}

TEST_F(DiagnosticsExport, ValidUtf8OutsideAsciiIsKept) {
    // These letters and the check mark take several bytes each in UTF-8, so the text survives only
    // if reading, redaction and writing keep whole sequences.
    writeLog(QStringLiteral("app-2026-03-07.log"), QStringLiteral("اتصال برقرار شد ✓\n").toUtf8());
    const std::optional<QString> path = test::waitFor(DiagnosticsService::exportLogs());
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QString::fromUtf8(contentOf(*path)),
              QStringLiteral("===== app =====\nاتصال برقرار شد ✓\n\n\n"));
}

TEST_F(DiagnosticsExport, FailedWriteGivesNoneAndLeavesNoFile) {
    writeLog(QStringLiteral("app-2026-03-07.log"), "one line\n");
    // Folders stand where the export of each of the next seconds would go, so it cannot be
    // written whatever second it lands in.
    const DateTime now = DateTime::now().toLocal();
    // Blocks seven names, from one second before now to five seconds after. A value of 2, for
    // example, adds 2,000,000 microseconds. An export that started later than that would find a
    // free name, so nothing slow belongs between here and the call.
    for (int second = -1; second <= 5; ++second) {
        const QString name =
            DiagnosticsService::_exportFileName(now.addMicroseconds(qint64(second) * 1000000));
        ASSERT_TRUE(logs.mkpath(name));
    }
    EXPECT_EQ(test::waitFor(DiagnosticsService::exportLogs()), std::nullopt);
    // Hidden files are included so that a half-written one would be seen; the filter leaves out
    // the blocking folders.
    const QStringList files = logs.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(files, QStringList{QStringLiteral("app-2026-03-07.log")});
}

TEST(DiagnosticsExportName, IsTheLocalTimeToTheSecondWithDashes) {
    const std::optional<DateTime> withFraction =
        DateTime::parse(QStringLiteral("2026-03-07T09:05:41.123456"));
    const std::optional<DateTime> whole = DateTime::parse(QStringLiteral("2026-12-31T23:59:59"));
    ASSERT_TRUE(withFraction && whole);
    // The fraction .123456 is dropped from the name, and the colons of the time become dashes
    // because Windows file names cannot hold colons.
    EXPECT_EQ(DiagnosticsService::_exportFileName(*withFraction),
              QStringLiteral("zelmo-logs-2026-03-07T09-05-41.txt"));
    EXPECT_EQ(DiagnosticsService::_exportFileName(*whole),
              QStringLiteral("zelmo-logs-2026-12-31T23-59-59.txt"));
}

// Case does not matter, the dash after "app" is required, and ".log" must end the name. Export
// names fall outside the rule, which keeps earlier exports out of later ones.
TEST(DiagnosticsExportName, DailyLogsAreAppDashAnythingDotLog) {
    EXPECT_TRUE(DiagnosticsService::_isDailyLogName(QStringLiteral("app-2026-03-07.log")));
    EXPECT_TRUE(DiagnosticsService::_isDailyLogName(QStringLiteral("APP-2026-03-07.LOG")));
    EXPECT_FALSE(DiagnosticsService::_isDailyLogName(QStringLiteral("zelmo-logs-2026-03-07T09-05-41.txt")));
    EXPECT_FALSE(DiagnosticsService::_isDailyLogName(QStringLiteral("app-2026-03-07.log.bak")));
    EXPECT_FALSE(DiagnosticsService::_isDailyLogName(QStringLiteral("myapp-2026-03-07.log")));
    EXPECT_FALSE(DiagnosticsService::_isDailyLogName(QStringLiteral("app.log")));
    EXPECT_FALSE(DiagnosticsService::_isDailyLogName(QStringLiteral("app-log")));
}

TEST(DiagnosticsEngineFolders, AreUnderLocalAppDataElseTheTemporaryFolder) {
    const QByteArray saved = qgetenv("LOCALAPPDATA");
    EXPECT_EQ(DiagnosticsService::_xrayEngineFolder(),
              QDir(QString::fromLocal8Bit(saved)).filePath("ZelmoVPN/xray"));
    EXPECT_EQ(DiagnosticsService::_singboxEngineFolder(),
              QDir(QString::fromLocal8Bit(saved)).filePath("ZelmoVPN/bin"));
    qputenv("LOCALAPPDATA", "");
    // The same calls now give other folders, so the variable must be read on each call and not
    // remembered from the first.
    EXPECT_EQ(DiagnosticsService::_xrayEngineFolder(), QDir(QDir::tempPath()).filePath("ZelmoVPN/xray"));
    EXPECT_EQ(DiagnosticsService::_singboxEngineFolder(), QDir(QDir::tempPath()).filePath("ZelmoVPN/bin"));
    // The environment belongs to the whole process, and the export fixture clears and fills the
    // folders that these functions name.
    qputenv("LOCALAPPDATA", saved);
}
