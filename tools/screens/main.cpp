// zelmo_screens OUTPUT_FOLDER [NAME_FILTER]
//
// Renders every scene of the catalogue offscreen at 1200×720 in dark and light, English and
// Persian (and the scenes marked so in each accent) to OUTPUT_FOLDER/<scene>-<theme>-<lang>.png.
// The app runs against a fake host, with its own temporary data folders, never the user's.
#include "app/zelmo_vpn_app.h"
#include "core/common/method_channel_client.h"
#include "core/storage/token_storage.h"
#include "local_service/local_service.h"
#include "screen_catalogue.h"
#include "support/app/fake_host.h"
#include "ui/app_fonts.h"
#include "ui/widgets/window_chrome.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

// Spins the event loop for the whole time instead of sleeping, so timers, repaints and network
// replies go on being handled.
void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Gives up after 10 seconds and returns the root's own state, so a load that finishes right at the
// deadline still counts as success.
bool waitLoaded(ZelmoVpnApp &root) {
    QElapsedTimer timer;
    timer.start();
    while (!root.loaded() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return root.loaded();
}

// Replaces the whole file for each picture. The values go into the JSON unescaped, so they must
// not contain quotes or backslashes.
void writePreferences(const QString &folder, const QString &theme, const QString &locale,
                      const QString &accent) {
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/prefs.json"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QStringLiteral(R"({"theme":"%1","locale":"%2","accentTheme":"%3"})")
                       .arg(theme, locale, accent)
                       .toUtf8());
}

} // namespace

int main(int argc, char **argv) {
    // The platform plugin is chosen when QApplication is constructed, so this has to come first; a
    // value set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir sandbox;
    // Redirected before QApplication and the app exist, so that whatever looks up these folders
    // later gets the temporary ones.
    for (const char *name : {"APPDATA", "LOCALAPPDATA", "TEMP", "HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = sandbox.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(path);
        // XDG_RUNTIME_DIR is expected to be accessible to its owner only, and Qt checks this on
        // Unix.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, path.toUtf8());
    }
    QApplication app(argc, argv);
    // Checked after QApplication is constructed, because it takes the options it recognises out of
    // argc and argv.
    if (argc < 2) {
        std::fprintf(stderr, "usage: zelmo_screens OUTPUT_FOLDER [NAME_FILTER]\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(output);
    AppFonts::registerBundledFonts();

    LocalService &service = screenService();
    // Started before its addresses are handed out through the environment, which must be set
    // before the first ZelmoVpnApp is created.
    service.start();
    qputenv("ZELMO_BACKEND_URL", service.baseUrl().toString().toUtf8());
    qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
    {
        const BackendState::TokenPair tokens = service.backend().issueTokens(service.backend().demoAccount());
        bool saved = false;
        // The coroutine gets everything as parameters, which are copied into its frame; captures
        // would die with this temporary lambda at its first suspension.
        [](QString access, QString refresh, bool *done) -> QCoro::Task<void> {
            co_await TokenStorage::saveTokens(access, refresh);
            *done = true;
        }(tokens.accessToken, tokens.refreshToken, &saved);
        QElapsedTimer wait;
        wait.start();
        while (!saved && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    FakeHost host;
    setWindowChromeActive(true);
    // APPDATA already points into the sandbox here.
    const QString dataFolder = qEnvironmentVariable("APPDATA") + QStringLiteral("/ZelmoVPN");
    int written = 0;
    for (const ScreenScene &scene : screenScenes()) {
        // A case-sensitive substring match: "home-connect" selects both home-connecting and
        // home-connected.
        if (!filter.isEmpty() && !scene.name.contains(filter))
            continue;
        // An ordinary scene gives 2 themes × 2 languages = 4 pictures; with everyAccent it gives 4
        // × 5 accents = 20.
        QStringList accents{QStringLiteral("ruby")};
        if (scene.everyAccent)
            accents << QStringLiteral("ocean") << QStringLiteral("violet") << QStringLiteral("emerald")
                    << QStringLiteral("amber");
        for (const QString &theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
            for (const QString &locale : {QStringLiteral("en"), QStringLiteral("fa")}) {
                for (const QString &accent : accents) {
                    writePreferences(dataFolder, theme, locale, accent);
                    // Every picture gets a new app, created after its preferences are written. The
                    // local service is shared by the whole run, so changes a scene makes there
                    // remain for later ones.
                    auto root = std::make_unique<ZelmoVpnApp>();
                    // Lets show() do the layout and polishing without putting a window on the
                    // screen.
                    root->setAttribute(Qt::WA_DontShowOnScreen);
                    root->resize(1200, 720);
                    root->show();
                    if (!waitLoaded(*root)) {
                        std::fprintf(stderr, "%s: the root view did not load\n", qPrintable(scene.name));
                        return 1;
                    }
                    scene.build(*root);
                    // Gives animations and late replies time to finish before the grab.
                    settle(500);
                    QString name = QStringLiteral("%1-%2-%3").arg(scene.name, theme, locale);
                    // Gives splash-dark-en-ocean.png, but first-page-dark-en.png for a scene with
                    // one accent.
                    if (accents.size() > 1)
                        name += QLatin1Char('-') + accent;
                    const QString path = QDir(output).filePath(name + QStringLiteral(".png"));
                    if (!root->grab().save(path)) {
                        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                        return 1;
                    }
                    std::printf("%s\n", qPrintable(path));
                    ++written;
                }
            }
        }
    }
    // _Exit does not flush the stdio buffers, so the printed paths could be lost without this. The
    // exit code is 1 when no picture was written, for example when the filter matches no scene.
    std::fflush(stdout);
    // The service and the app's background work end with the process.
    std::_Exit(written > 0 ? 0 : 1);
}
