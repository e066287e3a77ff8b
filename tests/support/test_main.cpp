// Every test process runs with its own home, data and temporary folders, never the real ones.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>

#ifdef ZELMO_TEST_WIDGETS
#include "host/linux/guarded_application.h"
#include "support/app/fake_host.h"
#endif

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/zelmo-test-XXXXXX"));
    if (!root.isValid())
        return 2;
    const auto folder = [&](const char *name) {
        const QString path = root.filePath(QString::fromLatin1(name));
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

    ::testing::InitGoogleTest(&argc, argv);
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
    root.remove();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(result);
}
