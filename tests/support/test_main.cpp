// Every test process runs with its own home, data and temporary folders, never the real ones.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#ifdef ZELMO_TEST_WIDGETS
#include <QApplication>
#endif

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
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
