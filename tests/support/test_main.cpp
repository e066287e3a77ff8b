// Every test process runs with its own home, data and temporary folders, never the real ones.
#include "support/process_table.h"
#include "support/process_wide_state.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThreadPool>

#ifdef ZELMO_TEST_WIDGETS
#include "host/linux/guarded_application.h"
#include "support/app/fake_host.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Home, data and temporary folders of their own under root, named by the variables that point
// at them.
void useFreshFolders(const QString &root) {
    const auto folder = [&](const char *name) {
        const QString path = QDir(root).filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path.toUtf8();
    };
    qputenv("HOME", folder("home"));
    qputenv("XDG_RUNTIME_DIR", folder("runtime"));
    qputenv("XDG_CONFIG_HOME", folder("home/.config"));
    qputenv("XDG_DATA_HOME", folder("home/.local/share"));
    qputenv("APPDATA", folder("appdata"));
    qputenv("LOCALAPPDATA", folder("localappdata"));
    const QByteArray temp = folder("temp");
    qputenv("TEMP", temp);
    qputenv("TMP", temp);
    qputenv("TMPDIR", temp);
}

// Each test of a binary run as a whole starts as if it ran alone: folders of its own, and the
// environment and working folder given back afterwards as they were, whatever the test changed.
class IsolatedTests : public ::testing::EmptyTestEventListener {
public:
    explicit IsolatedTests(QString root) : _root(std::move(root)) {}

    void OnTestStart(const ::testing::TestInfo &) override {
        _environment = QProcessEnvironment::systemEnvironment();
        _workingFolder = QDir::currentPath();
        useFreshFolders(QDir(_root).filePath(QStringLiteral("test-%1").arg(++_count)));
        test::forgetProcessWideState();
    }

    void OnTestEnd(const ::testing::TestInfo &) override {
        const QProcessEnvironment now = QProcessEnvironment::systemEnvironment();
        for (const QString &name : now.keys()) {
            if (!_environment.contains(name))
                qunsetenv(name.toLocal8Bit().constData());
        }
        for (const QString &name : _environment.keys()) {
            if (now.value(name) != _environment.value(name) || !now.contains(name))
                qputenv(name.toLocal8Bit().constData(), _environment.value(name).toLocal8Bit());
        }
        QDir::setCurrent(_workingFolder);
    }

private:
    QString _root;
    int _count = 0;
    QProcessEnvironment _environment;
    QString _workingFolder;
};

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/zelmo-test-XXXXXX"));
    if (!root.isValid())
        return 2;
    useFreshFolders(root.path());

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new IsolatedTests(root.path()));
#ifdef ZELMO_TEST_WIDGETS
    GuardedApplication app(argc, argv, &appTestMessenger());
#else
    QCoreApplication app(argc, argv);
#endif
    const int result = RUN_ALL_TESTS();

    // Work a test started without awaiting it (a list refreshed in the background, a log line
    // written after the answer) may still run on other threads when the last test ends. Exit-time
    // destructors would race with it and can crash a process whose tests all passed, so the
    // process waits for the thread pool, clears its folders and ends without them.
    QThreadPool::globalInstance()->waitForDone(5000);
    // Without the destructors no process object ends its program either: an engine still owned
    // at the end would outlive the test, holding its ports and the descriptors it inherited.
    for (const QString &left : process_table::killChildrenOf(QCoreApplication::applicationPid()))
        std::fprintf(stderr, "ended a program still running at exit: %s\n", qPrintable(left));
    root.remove();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(result);
}
