/*
 * Checks how the default browser opener starts xdg-open, and how an installed opener replaces it.
 * A shell script takes the program's place and logs its arguments, which the tests read back to
 * see exactly what was passed. PATH and the installed opener are shared by the whole process, so
 * the fixture sets both up before each test. The code is left out on Windows.
 */
#include "core/system/browser_opener.h"
#include "core/vpn/diagnostics_service.h"

#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifndef Q_OS_WIN

namespace {

// A stand-in "xdg-open" first on PATH that writes each argument it got, ending in a NUL byte, to
// a file, and exits with a chosen code.
class StandInXdgOpen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        savedPath = qgetenv("PATH");
        // The old PATH stays behind the new folder, so other programs can still be found.
        qputenv("PATH", QFile::encodeName(folder.path()) + ':' + savedPath);
        // Removes an opener that another test may have installed, so that the default one runs.
        BrowserOpener::install({});
        setExitCode(0);
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    // Writes the script anew with the given code. Its ": >" line empties the log at each start, so
    // the log holds the last run only. Arguments cannot contain a NUL byte, so ending each with
    // one keeps spaces and line breaks inside them unambiguous.
    void setExitCode(int code) {
        const QString script = QStringLiteral("#!/bin/sh\n"
                                              ": > '%1'\n"
                                              "for a in \"$@\"; do printf '%s\\0' \"$a\" >> '%1'; done\n"
                                              "exit %2\n")
                                   .arg(logPath())
                                   .arg(code);
        QFile file(folder.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(script.toUtf8());
        // Puts the whole script on disk before it is run. Linux also refuses to execute a file
        // that is still open for writing.
        file.close();
        ASSERT_TRUE(
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    QString logPath() const { return folder.filePath(QStringLiteral("argv.log")); }

    // The arguments of the last run; none when it never ran.
    std::optional<QStringList> recordedArguments() const {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QByteArray bytes = file.readAll();
        QStringList arguments;
        // Cuts off one argument at a time: from "a\0b\0" it takes "a", removes 2 bytes and goes on
        // with "b\0". An empty argument is kept as an empty string.
        while (!bytes.isEmpty()) {
            const qsizetype end = bytes.indexOf('\0');
            if (end < 0)
                return QStringList{QStringLiteral("<unterminated>")};
            arguments.append(QString::fromUtf8(bytes.left(end)));
            bytes.remove(0, end + 1);
        }
        return arguments;
    }

    QTemporaryDir folder;
    QByteArray savedPath;
};

} // namespace

TEST_F(StandInXdgOpen, DefaultOpenerPassesTheAddressAsOneArgumentWithoutAShell) {
    // Holds what a shell would act on: spaces, &, quotes, variables, command substitution in both
    // forms and a redirection to "out".
    const QString url = QStringLiteral(
        R"(https://example.test/a b?x=1&y=^2&z=100%&w=%PATH%&v=$(id)&u=`id`;echo 'q' "dq" > out #frag)");
    EXPECT_TRUE(test::waitFor(DiagnosticsService::openInBrowser(url)));
    // A list of one unchanged element shows that the address was neither split nor expanded.
    EXPECT_EQ(recordedArguments(), QStringList{url});
    // Nothing in the address was run: no file appeared from the redirection.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("out"))));
}

TEST_F(StandInXdgOpen, DefaultOpenerGivesFalseOnAnotherExitCodeOrWithoutTheProgram) {
    setExitCode(3);
    EXPECT_FALSE(test::waitFor(BrowserOpener::open(QStringLiteral("https://example.test/"))));
    // The program did run with the address, so the false above comes from its exit code and not
    // from a failed start.
    EXPECT_EQ(recordedArguments(), QStringList{QStringLiteral("https://example.test/")});

    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    qputenv("PATH", QFile::encodeName(empty.path()));
    EXPECT_FALSE(test::waitFor(BrowserOpener::open(QStringLiteral("https://example.test/"))));
}

TEST_F(StandInXdgOpen, InstalledOpenerTakesOverAndAnEmptyOneRestoresTheDefault) {
    QStringList seen;
    // Captures the list by reference, so the opener must be uninstalled before the list goes away,
    // as happens further down.
    BrowserOpener::install([&seen](QString url) -> QCoro::Task<bool> {
        seen.append(url);
        co_return true;
    });
    EXPECT_TRUE(test::waitFor(BrowserOpener::open(QStringLiteral("https://a.test/"))));
    EXPECT_EQ(seen, QStringList{QStringLiteral("https://a.test/")});
    // No log file exists, so the installed opener ran instead of the default one and not in
    // addition to it.
    EXPECT_EQ(recordedArguments(), std::nullopt);

    BrowserOpener::install({});
    EXPECT_TRUE(test::waitFor(BrowserOpener::open(QStringLiteral("https://b.test/"))));
    // Still 1: the removed opener did not see the second address.
    EXPECT_EQ(seen.size(), 1);
    EXPECT_EQ(recordedArguments(), QStringList{QStringLiteral("https://b.test/")});
}

#endif
