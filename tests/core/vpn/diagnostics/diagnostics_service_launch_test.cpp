/*
 * Checks the two ways DiagnosticsService hands something to the desktop: showing a file in
 * Explorer and opening a web address. StandInCommands records the program and arguments of the
 * Explorer runs, and an opener installed through BrowserOpener collects the addresses. The tests
 * compare what was passed on, and check that a failure is ignored or comes back as false instead
 * of being thrown.
 */
#include "core/system/browser_opener.h"
#include "core/vpn/diagnostics_service.h"

#include "support/stand_in_commands.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

// Replaces PATH for the life of the object.
class PathOverride {
public:
    explicit PathOverride(const QString &path) : _saved(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(path));
    }
    // Puts back the value this object found, so overlapping overrides must end in the reverse
    // order of their creation.
    ~PathOverride() { qputenv("PATH", _saved); }

private:
    QByteArray _saved;
};

// The browser opener is process-wide: every test here leaves the default in place.
class DiagnosticsBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        // The opener holds a pointer to this fixture, so TearDown has to replace it before the
        // fixture is destroyed. It reads the answer at each call, which lets a test change the
        // answer after set-up.
        BrowserOpener::install([this](QString url) -> QCoro::Task<bool> {
            opened.append(url);
            co_return answer;
        });
    }
    void TearDown() override { BrowserOpener::install({}); }

    QStringList opened;
    bool answer = true;
};

} // namespace

TEST(DiagnosticsReveal, StartsExplorerWithSelectAndThePathAsTwoArguments) {
    StandInCommands commands;
    // Explorer reports 1 even when it did what was asked; how it ends does not matter.
    commands.add(StandInRule::forProgram(QStringLiteral("explorer")).exitCode(1));
    // The space, ampersand, caret, percent signs and quotes are characters that a command shell
    // would interpret; the path must still arrive as one whole argument.
    const QString path =
        QDir(QDir::tempPath()).filePath(QStringLiteral("logs & more/zelmo-logs ^%TEMP% \"x\".txt"));

    test::waitFor(DiagnosticsService::revealInExplorer(path));

    const QList<StandInCall> calls = commands.calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].isProgram(QStringLiteral("explorer"))) << calls[0].program.toStdString();
    EXPECT_EQ(calls[0].args, (QStringList{QStringLiteral("/select,"), QDir::toNativeSeparators(path)}));
}

TEST(DiagnosticsReveal, IgnoresFailures) {
    {
        StandInCommands commands;
        commands.add(StandInRule::forProgram(QStringLiteral("explorer")).exitCode(255).errorOutput("broken"));
        EXPECT_NO_THROW(test::waitFor(DiagnosticsService::revealInExplorer(QStringLiteral("/no/such/file"))));
        EXPECT_EQ(commands.calls(QStringLiteral("explorer")).size(), 1);
    }
    // No Explorer at all.
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    PathOverride path(empty.path());
    EXPECT_NO_THROW(test::waitFor(DiagnosticsService::revealInExplorer(QStringLiteral("/no/such/file"))));
}

TEST_F(DiagnosticsBrowser, HandsTheAddressOverUnchanged) {
    const QString url =
        QStringLiteral(R"(https://example.test/search?q=a&b=c^d&p=100%&e=%20 'single' "double" x|y<z>#frag)");
    // The address must be neither encoded nor decoded on the way: the bare space stays a space and
    // %20 stays %20.
    EXPECT_TRUE(test::waitFor(DiagnosticsService::openInBrowser(url)));
    EXPECT_EQ(opened, QStringList{url});
}

TEST_F(DiagnosticsBrowser, OpensOnlyWebAddresses) {
    const QStringList refused = {
        QStringLiteral("file:///C:/Windows/System32/calc.exe"),
        QStringLiteral("javascript:alert(1)"),
        QStringLiteral("JavaScript://example.test/%0Aalert(1)"),
        QStringLiteral("ftp://example.test/file"),
        QStringLiteral("ms-settings:network"),
        QStringLiteral("example.test/page"),
        QStringLiteral(" https://example.test/"),
        QStringLiteral("https://"),
        QStringLiteral("https:///path-only"),
        QString(),
    };
    for (const QString &url : refused) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_FALSE(test::waitFor(DiagnosticsService::openInBrowser(url)));
    }
    // A false result is not enough; the refusal must also come before the opener is called.
    EXPECT_TRUE(opened.isEmpty()) << opened.join(QStringLiteral(" | ")).toStdString();

    const QStringList accepted = {
        QStringLiteral("http://127.0.0.1:8080/privacy"),
        QStringLiteral("HTTPS://Example.TEST/terms"),
    };
    for (const QString &url : accepted)
        EXPECT_TRUE(test::waitFor(DiagnosticsService::openInBrowser(url)));
    EXPECT_EQ(opened, accepted);
}

TEST_F(DiagnosticsBrowser, OpenerFailureGivesFalse) {
    answer = false;
    EXPECT_FALSE(test::waitFor(DiagnosticsService::openInBrowser(QStringLiteral("https://example.test/"))));

    BrowserOpener::install([](QString) -> QCoro::Task<bool> {
        throw std::runtime_error("no browser");
        // Never reached, but the body needs a co_ keyword to be a coroutine. Only then is the
        // exception held in the task and rethrown where it is awaited, instead of leaving the call
        // itself.
        co_return true;
    });
    EXPECT_FALSE(test::waitFor(DiagnosticsService::openInBrowser(QStringLiteral("https://example.test/"))));
}
