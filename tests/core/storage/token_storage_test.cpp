/*
 * Runs TokenStorage against real files in the app data folder, with TestDpapiChannel playing the
 * host's data protection and StandInCommands playing PowerShell. A typical test prepares
 * session.dat or the plain session.json by hand, calls a getter or a save, then checks both what
 * the storage answers and what is left on disk. Protection can come from the channel or from
 * PowerShell, and when neither works the session is held in memory. That memory and the chosen
 * file path outlive a single call, so tests depend on clear() to start afresh.
 */
#include "core/storage/token_storage.h"
#include "dpapi_scripts.h"

#include "bridge/method_answer.h"
#include "core/common/app_error.h"
#include "core/storage/app_paths.h"
#include "support/qstring_printer.h"
#include "support/stand_in_commands.h"
#include "support/test_dpapi_channel.h"
#include "support/undeletable_entries.h"
#include "support/wait_for.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using bridge::MethodAnswer;

namespace {

QString appDataPath() {
    return test::waitFor(AppPaths::appDataDir()).path();
}
QString sessionPath() {
    return QDir(appDataPath()).filePath(QStringLiteral("session.dat"));
}
QString legacyPath() {
    return QDir(appDataPath()).filePath(QStringLiteral("session.json"));
}

// Replaces the whole content, and closes the file on return so that the storage sees every byte.
// QFile creates no missing folders, so the parent has to exist already. A failed assertion leaves
// only this helper: the calling test goes on, already marked as failed.
void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

// Keeps "cannot be opened" (nullopt) apart from "open but empty" (an empty array). The tests on
// emptied files rely on that difference.
std::optional<QByteArray> readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Plants a session without going through TokenStorage. The protection is a static function of the
// test channel, so this works even while the channel's handler is removed.
void writeProtected(const QString &json) {
    writeFile(sessionPath(), TestDpapiChannel::protectedBase64(json).toLatin1());
}

// What "session.dat" holds, opened with the test channel's protection.
std::optional<QString> storedSession() {
    // Opens the text directly, not through the channel's handler, so it still gives the session
    // while a test makes the channel refuse to open anything.
    const std::optional<QByteArray> content = readFile(sessionPath());
    if (!content)
        return std::nullopt;
    return TestDpapiChannel::openBase64(QString::fromLatin1(*content));
}

// Blocks until the coroutine finishes. An exception thrown inside it comes out here, which the
// wrong-type test uses.
std::optional<QString> accessToken() {
    return test::waitFor(TokenStorage::getAccessToken());
}
std::optional<QString> refreshToken() {
    return test::waitFor(TokenStorage::getRefreshToken());
}

// No file anywhere under the app data folder holds the text in the clear.
void expectNowhereInTheClear(const QByteArray &text) {
    // Subfolders and hidden files are searched too, so a temporary or backup copy left behind
    // would also be caught. A file that cannot be read counts as empty and passes.
    QDirIterator it(appDataPath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        EXPECT_FALSE(readFile(path).value_or(QByteArray()).contains(text)) << path.toStdString();
    }
}

class TokenStorageTest : public ::testing::Test {
protected:
    // Also when several tests share one process.
    void TearDown() override {
        // A session held in memory and the kept file path belong to the process, not to the
        // fixture. Deleting the folder alone would let them reach the next test.
        test::waitFor(TokenStorage::clear());
        // Also takes away what clear() leaves behind, such as a folder a test put in place of
        // session.dat.
        QDir(appDataPath()).removeRecursively();
    }

    // Protects and opens by default. Tests take the handler away to act as a host without the
    // channel, or set an answer to make a single operation fail.
    TestDpapiChannel channel;
    StandInCommands commands; // no rules: every PowerShell run fails
};

} // namespace

TEST_F(TokenStorageTest, SavesOneProtectedLineAndReadsItBackOnEveryCall) {
    test::waitFor(TokenStorage::saveTokens(QStringLiteral("acc-1"), QStringLiteral("ref-1")));

    // Compact JSON with accessToken first is the form of a session that starts from nothing.
    const QString expected = QStringLiteral(R"({"accessToken":"acc-1","refreshToken":"ref-1"})");
    // The whole file is compared, so even a line end after the protected text would fail.
    EXPECT_EQ(readFile(sessionPath()), TestDpapiChannel::protectedBase64(expected).toLatin1());
    expectNowhereInTheClear("acc-1");
    expectNowhereInTheClear("ref-1");

    // Drops the calls made by the save, so that the count of 2 below is one opening for each
    // getter.
    channel.clearCalls();
    EXPECT_EQ(accessToken(), QStringLiteral("acc-1"));
    EXPECT_EQ(refreshToken(), QStringLiteral("ref-1"));
    // Nothing is cached: each read opens the file again.
    EXPECT_EQ(channel.callCount("dpapiUnprotect"), 2);
    // Covers the save as well as the reads: while the channel answers, PowerShell is not even
    // tried.
    EXPECT_TRUE(commands.calls().isEmpty());
}

TEST_F(TokenStorageTest, SavingKeepsTheOtherKeysAndTheirOrder) {
    // The order is deliberately not alphabetical. QJsonObject sorts its keys, so passing the
    // session through one would give accessToken, extra, refreshToken and fail the comparison.
    writeProtected(QStringLiteral(R"({"refreshToken":"r","extra":{"k":[1]},"accessToken":"a"})"));

    test::waitFor(TokenStorage::saveAccessToken(QStringLiteral("b")));
    EXPECT_EQ(storedSession(), QStringLiteral(R"({"refreshToken":"r","extra":{"k":[1]},"accessToken":"b"})"));

    // Both values change where they stand: refreshToken stays first although accessToken is the
    // first argument.
    test::waitFor(TokenStorage::saveTokens(QStringLiteral("c"), QStringLiteral("d")));
    EXPECT_EQ(storedSession(), QStringLiteral(R"({"refreshToken":"d","extra":{"k":[1]},"accessToken":"c"})"));
}

TEST_F(TokenStorageTest, NoFileMeansNoTokens) {
    EXPECT_EQ(accessToken(), std::nullopt);
    EXPECT_EQ(refreshToken(), std::nullopt);
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(QFileInfo::exists(sessionPath()));
}

TEST_F(TokenStorageTest, EarlierPlainFileIsConvertedOnceAndDeleted) {
    // The extra "theme" key shows that the whole object is carried over, not just the two tokens.
    const QByteArray legacy = R"({"accessToken":"old-a","refreshToken":"old-r","theme":1})";
    // Beside the legacy file, session.dat is absent, empty, blank or not a protected form at all.
    for (const std::optional<QByteArray> &current :
         {std::optional<QByteArray>(), std::optional<QByteArray>(""), std::optional<QByteArray>(" \r\n "),
          std::optional<QByteArray>("not base64 at all!")}) {
        SCOPED_TRACE(current ? current->toStdString() : "no session.dat");
        // The pass before left a converted session.dat behind, which would be read instead of the
        // plain file.
        test::waitFor(TokenStorage::clear());
        if (current)
            writeFile(sessionPath(), *current);
        writeFile(legacyPath(), legacy);

        // This first read does the conversion. By the time the refresh token is read below, the
        // plain file is gone, so that value comes from the converted session.
        EXPECT_EQ(accessToken(), QStringLiteral("old-a"));
        EXPECT_FALSE(QFileInfo::exists(legacyPath()));
        EXPECT_EQ(storedSession(), QString::fromUtf8(legacy));
        expectNowhereInTheClear("old-a");
        EXPECT_EQ(refreshToken(), QStringLiteral("old-r"));
    }
}

TEST_F(TokenStorageTest, BlankOrForeignSessionFileWithoutPlainFileReadsAsNoTokens) {
    // Unlike in the conversion test there is nothing to fall back on, so the getter must give an
    // empty result and not throw.
    for (const QByteArray &content : {QByteArray(""), QByteArray("  \n"), QByteArray("@@@")}) {
        writeFile(sessionPath(), content);
        EXPECT_EQ(accessToken(), std::nullopt) << content.toStdString();
    }
}

TEST_F(TokenStorageTest, OpenedSessionThatIsNotAnObjectReadsAsNoTokensAndLeavesThePlainFile) {
    // A usable plain file lies beside each broken session. The getter must not fall back to it,
    // since session.dat was opened and only its content is unusable.
    writeFile(legacyPath(), R"({"accessToken":"old-a"})");
    for (const QString &inside :
         {QStringLiteral("{not json"), QStringLiteral("[1,2]"), QStringLiteral("\"text\"")}) {
        SCOPED_TRACE(inside.toStdString());
        writeProtected(inside);
        EXPECT_EQ(accessToken(), std::nullopt);
        EXPECT_TRUE(QFileInfo::exists(legacyPath()));
    }
    // Opened, so nothing is lost by writing over it.
    test::waitFor(TokenStorage::saveTokens(QStringLiteral("n-a"), QStringLiteral("n-r")));
    // The new object starts from nothing: neither the last broken content, "text", nor old-a from
    // the plain file is mixed in.
    EXPECT_EQ(storedSession(), QStringLiteral(R"({"accessToken":"n-a","refreshToken":"n-r"})"));
}

TEST_F(TokenStorageTest, MalformedPlainFileReadsAsNoTokensAndStays) {
    // Covers broken JSON, valid JSON that is not an object, and an empty file. None can be
    // converted, so deleting the file would destroy data that was never carried over.
    for (const QByteArray &legacy : {QByteArray("{broken"), QByteArray("[\"a\"]"), QByteArray("")}) {
        writeFile(legacyPath(), legacy);
        EXPECT_EQ(accessToken(), std::nullopt) << legacy.toStdString();
        EXPECT_TRUE(QFileInfo::exists(legacyPath()));
        EXPECT_FALSE(QFileInfo::exists(sessionPath()));
    }
}

TEST_F(TokenStorageTest, TokenOfTheWrongTypeFailsTheGetter) {
    // A number is an error, while null counts as a missing token. The two getters are judged
    // separately, so the bad access token does not stop the refresh token from being read.
    writeProtected(QStringLiteral(R"({"accessToken":5,"refreshToken":null})"));
    EXPECT_THROW(accessToken(), TypeError);
    EXPECT_EQ(refreshToken(), std::nullopt);
}

TEST_F(TokenStorageTest, WithoutTheChannelPowerShellProtectsAndTheChannelOpensItLater) {
    channel.removeHandler();
    const QString session = QStringLiteral(R"({"accessToken":"ps-a","refreshToken":"ps-r"})");
    const QString protectedText = TestDpapiChannel::protectedBase64(session);
    // The output ends in a line break, as console output does, while the file is expected without
    // one: the storage has to trim it before writing.
    commands.add(StandInRule::forProgram("powershell")
                     .scriptContains("ProtectedData]::Protect(")
                     .output(protectedText + "\r\n"));
    commands.add(
        StandInRule::forProgram("powershell").scriptContains("ProtectedData]::Unprotect(").output(session));

    test::waitFor(TokenStorage::saveTokens(QStringLiteral("ps-a"), QStringLiteral("ps-r")));
    EXPECT_EQ(readFile(sessionPath()), protectedText.toLatin1());

    const QList<StandInCall> protects = commands.calls("powershell");
    ASSERT_FALSE(protects.isEmpty());
    const StandInCall &protect = protects.last();
    EXPECT_EQ(protect.script(), dpapi_scripts::kProtect);
    // The session goes in through standard input as Base64 of its UTF-8 bytes, so the console's
    // code page cannot alter it.
    EXPECT_EQ(protect.input, session.toUtf8().toBase64());
    // A program that reads its input to the end would wait forever if the input were left open.
    EXPECT_TRUE(protect.inputClosed);
    // Command lines can be seen by other processes, so the token must not appear among the
    // arguments.
    EXPECT_FALSE(protect.args.join(QLatin1Char(' ')).contains(QStringLiteral("ps-a")));

    // Read through PowerShell too while the channel is missing...
    commands.clearCalls();
    EXPECT_EQ(accessToken(), QStringLiteral("ps-a"));
    ASSERT_EQ(commands.calls("powershell").size(), 1);
    // Here the text does travel inside the script. That is acceptable for opening because it is
    // already protected, unlike the session handed over when protecting.
    EXPECT_TRUE(commands.calls("powershell").first().script().contains(protectedText));

    // ...and through the channel once the host offers it.
    channel.installHandler();
    commands.clearCalls();
    EXPECT_EQ(refreshToken(), QStringLiteral("ps-r"));
    EXPECT_TRUE(commands.calls().isEmpty());
}

TEST_F(TokenStorageTest, TokensThatCannotBeProtectedLiveInMemoryOnly) {
    channel.removeHandler(); // and PowerShell fails

    // The save completes without an error although nothing could be protected. Callers get no
    // failure, and the file checks below show that it did not fall back to writing plain text.
    test::waitFor(TokenStorage::saveTokens(QStringLiteral("mem-a"), QStringLiteral("mem-r")));
    EXPECT_FALSE(QFileInfo::exists(sessionPath()));
    EXPECT_FALSE(QFileInfo::exists(legacyPath()));
    expectNowhereInTheClear("mem-a");

    // The session lasts for this process.
    EXPECT_EQ(accessToken(), QStringLiteral("mem-a"));
    test::waitFor(TokenStorage::saveAccessToken(QStringLiteral("mem-b")));
    EXPECT_EQ(accessToken(), QStringLiteral("mem-b"));
    // Saving only the access token merges into the session in memory, so mem-r from the first save
    // survives.
    EXPECT_EQ(refreshToken(), QStringLiteral("mem-r"));
    expectNowhereInTheClear("mem-");

    // Once protection works again, the next save stores them and memory lets go.
    channel.installHandler();
    test::waitFor(TokenStorage::saveAccessToken(QStringLiteral("mem-c")));
    // mem-r had never been on disk. Finding it here proves that the save started from the session
    // in memory and not from an empty one.
    EXPECT_EQ(storedSession(), QStringLiteral(R"({"accessToken":"mem-c","refreshToken":"mem-r"})"));

    // Signing out ends a session held in memory as well.
    channel.removeHandler();
    test::waitFor(TokenStorage::saveAccessToken(QStringLiteral("mem-d")));
    // The file still holds mem-c from the save before, so this value can only come from memory.
    EXPECT_EQ(accessToken(), QStringLiteral("mem-d"));
    test::waitFor(TokenStorage::clear());
    EXPECT_EQ(accessToken(), std::nullopt);
}

TEST_F(TokenStorageTest, FailedProtectionLeavesTheStoredFileAsItWas) {
    const QString stored = QStringLiteral(R"({"accessToken":"disk-a","refreshToken":"disk-r"})");
    writeProtected(stored);
    const std::optional<QByteArray> before = readFile(sessionPath());
    // The channel is present and reports a failure, as opposed to being missing. Opening still
    // works, so the stored session stays readable.
    channel.setProtectAnswer(MethodAnswer::error("dpapi_failed", "CryptProtectData failed"));

    test::waitFor(TokenStorage::saveAccessToken(QStringLiteral("new-a")));
    EXPECT_EQ(readFile(sessionPath()), before);
    // Memory wins over the file, which could be opened and still says disk-a.
    EXPECT_EQ(accessToken(), QStringLiteral("new-a"));
    // The session in memory was built from the stored one before protecting failed. Without that,
    // saving one token would lose the other until the next sign-in.
    EXPECT_EQ(refreshToken(), QStringLiteral("disk-r"));
    expectNowhereInTheClear("new-a");
}

// A protected session that cannot be opened right now (no host channel, and PowerShell failing)
// may open later: writing over it would lose its refresh token.
TEST_F(TokenStorageTest, ProtectedSessionThatCannotBeOpenedIsNeverOverwritten) {
    writeProtected(QStringLiteral(R"({"accessToken":"keep-a","refreshToken":"keep-r"})"));
    writeFile(legacyPath(), R"({"accessToken":"old-a","refreshToken":"old-r"})");
    const std::optional<QByteArray> before = readFile(sessionPath());
    // This answer means that the host has no such method, so the failure says nothing about the
    // data itself. An error answer, used in the next test, is treated as final.
    channel.setUnprotectAnswer(MethodAnswer::notImplemented());

    // The plain file is still converted into memory and deleted.
    EXPECT_EQ(accessToken(), QStringLiteral("old-a"));
    EXPECT_FALSE(QFileInfo::exists(legacyPath()));
    EXPECT_EQ(readFile(sessionPath()), before);

    // Both kinds of save are tried, since each could replace the file by itself.
    test::waitFor(TokenStorage::saveAccessToken(QStringLiteral("fresh-a")));
    test::waitFor(TokenStorage::saveTokens(QStringLiteral("fresh-b"), QStringLiteral("fresh-r")));
    EXPECT_EQ(readFile(sessionPath()), before);
    EXPECT_EQ(accessToken(), QStringLiteral("fresh-b"));
    EXPECT_EQ(refreshToken(), QStringLiteral("fresh-r"));
    expectNowhereInTheClear("fresh-");

    // When it opens again, the file still holds its session.
    channel.setUnprotectAnswer(std::nullopt);
    // Neither the two saves nor the conversion of the plain file touched the protected session.
    EXPECT_EQ(storedSession(), QStringLiteral(R"({"accessToken":"keep-a","refreshToken":"keep-r"})"));
}

// The host refusing to open the stored data (another user's, damaged) is final: the file can never
// be opened by this user, so the next save replaces it rather than signing in again at every start.
TEST_F(TokenStorageTest, SessionFileTheHostRefusesToOpenIsReplaced) {
    writeProtected(QStringLiteral(R"({"accessToken":"dead-a","refreshToken":"dead-r"})"));
    channel.setUnprotectAnswer(MethodAnswer::error("dpapi_failed", "CryptUnprotectData failed"));
    // The refusal reads as "no tokens" and does not throw, so the caller can simply ask for a new
    // sign-in.
    EXPECT_EQ(accessToken(), std::nullopt);

    test::waitFor(TokenStorage::saveTokens(QStringLiteral("new-a"), QStringLiteral("new-r")));
    // The channel still refuses to open at this point, so the save replaced the file without being
    // able to read it first.
    EXPECT_EQ(storedSession(), QStringLiteral(R"({"accessToken":"new-a","refreshToken":"new-r"})"));
    expectNowhereInTheClear("new-");

    channel.setUnprotectAnswer(std::nullopt);
    EXPECT_EQ(accessToken(), QStringLiteral("new-a"));
    EXPECT_EQ(refreshToken(), QStringLiteral("new-r"));
}

// Sign-out while a save is still protecting its tokens (a session refresh of another call): the save
// must not bring the session back, on disk or in memory.
TEST_F(TokenStorageTest, SaveBegunBeforeClearNeverWritesAfterIt) {
    struct Case {
        const char *name;
        int protectExitCode;
    };
    // The two exit codes lead to different late effects: 0 would write the file after the
    // sign-out, 1 would keep the session in memory.
    for (const Case c : {Case{"protection succeeds late", 0}, Case{"protection fails late", 1}}) {
        SCOPED_TRACE(c.name);
        // Already holds late-a, so the merge made by the save gives this same text and the fixed
        // output below is right for it.
        const QString session = QStringLiteral(R"({"accessToken":"late-a","refreshToken":"r"})");
        writeProtected(session);
        channel.removeHandler();
        // The delay of 300 ms holds the save inside its protecting step long enough for clear() to
        // overtake it. Opening has no delay.
        commands.setRules({StandInRule::forProgram("powershell")
                               .scriptContains("ProtectedData]::Protect(")
                               .delayMs(300)
                               .exitCode(c.protectExitCode)
                               .output(TestDpapiChannel::protectedBase64(session)),
                           StandInRule::forProgram("powershell")
                               .scriptContains("ProtectedData]::Unprotect(")
                               .output(session)});

        // A QCoro task starts running when it is called, so the save is already under way here.
        // The task is kept so that its end can be awaited later.
        QCoro::Task<void> saving = TokenStorage::saveAccessToken(QStringLiteral("late-a"));
        // Without this wait clear() might run before the save has reached its protecting step, and
        // the overlap under test would not happen.
        ASSERT_TRUE(test::waitUntil([this] {
            for (const StandInCall &call : commands.calls("powershell"))
                if (call.script().contains(QStringLiteral("ProtectedData]::Protect(")))
                    return true;
            return false;
        }));
        test::waitFor(TokenStorage::clear());
        // The checks below mean something only after the save has ended, since until then it could
        // still write or store in memory.
        test::waitFor(std::move(saving));

        EXPECT_FALSE(QFileInfo::exists(sessionPath()));
        EXPECT_EQ(accessToken(), std::nullopt);
        EXPECT_EQ(refreshToken(), std::nullopt);

        // A save that begins after the sign-out stores again.
        commands.setRules({StandInRule::forProgram("powershell")
                               .scriptContains("ProtectedData]::Protect(")
                               .output(TestDpapiChannel::protectedBase64(session))});
        // No Unprotect rule is needed: after the sign-out there is no session.dat to open first.
        test::waitFor(TokenStorage::saveTokens(QStringLiteral("late-a"), QStringLiteral("r")));
        EXPECT_TRUE(QFileInfo::exists(sessionPath()));
        test::waitFor(TokenStorage::clear());
        channel.installHandler();
        commands.clearRules();
        commands.clearCalls();
    }
}

// Only the owner may read what holds a session, whatever the process's umask.
TEST_F(TokenStorageTest, SessionFileIsReadableByItsOwnerOnly) {
    // With 022 a plain creation would give files 0644 and folders 0755, so the 0600 and 0700 below
    // must be set by the storage itself. The mask belongs to the whole process and is therefore
    // put back.
    const mode_t previousMask = ::umask(022);
    test::waitFor(TokenStorage::saveTokens(QStringLiteral("mode-a"), QStringLiteral("mode-r")));
    // Written again over an existing file, too.
    test::waitFor(TokenStorage::saveAccessToken(QStringLiteral("mode-b")));
    ::umask(previousMask);

    struct stat file {};
    ASSERT_EQ(::stat(QFile::encodeName(sessionPath()).constData(), &file), 0);
    // The mask drops the file type bits: a regular file's mode 0100600 becomes 0600.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(appDataPath()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST_F(TokenStorageTest, SessionFileThatCannotBeReadIsNeverOverwritten) {
    // A folder in its place: it exists, but reading it fails.
    ASSERT_TRUE(QDir().mkpath(QDir(sessionPath()).filePath(QStringLiteral("inner"))));
    // With session.dat absent this file would be converted and deleted, so its survival shows that
    // the two situations are told apart.
    writeFile(legacyPath(), R"({"accessToken":"old-a"})");

    EXPECT_EQ(accessToken(), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(legacyPath())); // an unreadable file is not "absent"

    test::waitFor(TokenStorage::saveTokens(QStringLiteral("t-a"), QStringLiteral("t-r")));
    EXPECT_TRUE(QFileInfo(sessionPath()).isDir());
    EXPECT_TRUE(QFileInfo::exists(QDir(sessionPath()).filePath(QStringLiteral("inner"))));
    // The save could not go to disk, so the tokens are served from memory for the rest of the
    // process.
    EXPECT_EQ(accessToken(), QStringLiteral("t-a"));
}

TEST_F(TokenStorageTest, ClearDeletesBothFilesAndCompletesWithoutThem) {
    // The first call finds neither file, which must not count as a failure.
    test::waitFor(TokenStorage::clear());

    writeProtected(QStringLiteral(R"({"accessToken":"a"})"));
    writeFile(legacyPath(), R"({"accessToken":"b"})");
    test::waitFor(TokenStorage::clear());
    EXPECT_FALSE(QFileInfo::exists(sessionPath()));
    EXPECT_FALSE(QFileInfo::exists(legacyPath()));
    EXPECT_EQ(accessToken(), std::nullopt);
}

TEST_F(TokenStorageTest, ClearTriesBothFilesWhateverTheFirstDoes) {
    // A folder that cannot be deleted (it is not empty) in place of session.dat.
    ASSERT_TRUE(QDir().mkpath(QDir(sessionPath()).filePath(QStringLiteral("inner"))));
    writeFile(legacyPath(), R"({"accessToken":"b"})");
    test::waitFor(TokenStorage::clear());
    // The plain file goes even though the entry before it could not be deleted.
    EXPECT_FALSE(QFileInfo::exists(legacyPath()));
    EXPECT_EQ(accessToken(), std::nullopt);
}

TEST_F(TokenStorageTest, ClearEmptiesFilesItCannotDelete) {
    writeProtected(QStringLiteral(R"({"accessToken":"a","refreshToken":"r"})"));
    writeFile(legacyPath(), R"({"accessToken":"b"})");
    {
        // Lives only for this block. The restriction has to end before TearDown() removes the
        // folder.
        UndeletableEntries undeletable(appDataPath());
        if (!undeletable.isEffective())
            GTEST_SKIP() << "this machine lets the test delete anything";
        test::waitFor(TokenStorage::clear());
        // An empty array, not nullopt: the file is still there but holds nothing. This is what
        // keeps a session from surviving a sign-out when deletion fails.
        EXPECT_EQ(readFile(sessionPath()), QByteArray());
        EXPECT_EQ(readFile(legacyPath()), QByteArray());
        EXPECT_EQ(accessToken(), std::nullopt);
        EXPECT_EQ(refreshToken(), std::nullopt);
    }
}

TEST_F(TokenStorageTest, TheSessionFilePathIsKeptUntilClear) {
    test::waitFor(TokenStorage::saveTokens(QStringLiteral("first"), QStringLiteral("r")));
    // Taken before APPDATA changes, so the check below looks at the first folder whatever the
    // environment says by then.
    const QString firstPath = sessionPath();

    QTemporaryDir otherBase;
    ASSERT_TRUE(otherBase.isValid());
    const QByteArray appData = qgetenv("APPDATA");
    qputenv("APPDATA", QFile::encodeName(otherBase.path()));

    // Must go to the first file although APPDATA now points elsewhere. Otherwise the refresh
    // token, which is stored only there, would be missing from the session.
    test::waitFor(TokenStorage::saveAccessToken(QStringLiteral("second")));
    const std::optional<QByteArray> atFirst = readFile(firstPath);
    ASSERT_TRUE(atFirst);
    EXPECT_EQ(TestDpapiChannel::openBase64(QString::fromLatin1(*atFirst)),
              QStringLiteral(R"({"accessToken":"second","refreshToken":"r"})"));

    // Signing out also drops the kept path, so the next save works it out again from the current
    // APPDATA.
    test::waitFor(TokenStorage::clear());
    test::waitFor(TokenStorage::saveTokens(QStringLiteral("third"), QStringLiteral("r3")));
    EXPECT_TRUE(QFileInfo::exists(QDir(otherBase.path()).filePath(QStringLiteral("ZelmoVPN/session.dat"))));
    // Forgets the path in the temporary folder before APPDATA is restored. A kept path would lead
    // later saves into a folder that no longer exists.
    test::waitFor(TokenStorage::clear());
    qputenv("APPDATA", appData);
}
