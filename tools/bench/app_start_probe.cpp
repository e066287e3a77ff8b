// A minimal host for the start-up benchmark: it loads data/app.so as the real hosts do, with an
// offscreen view, and prints "first-frame <rss-kB>" when the app reports its first frame, then
// ends. Channels the app asks for and this host lacks simply answer "no handler".
#include "bridge/app_entry.h"
#include "bridge/local_messenger.h"
#include "bridge/view_channel.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>

#include <cstdio>

namespace {

long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bridge::LocalMessenger messenger;
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zelmo_app_start_probe PATH_TO_APP_SO\n");
        return 2;
    }
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<ZelmoAppMain>(dlsym(library, bridge::kAppMainSymbol));
    if (!entry)
        return 1;
    QWidget window;
    window.resize(1200, 720);
    messenger.setMethodCallHandler(bridge::kViewChannel,
                                   [&](const bridge::MethodCall &, bridge::PendingResult result) {
                                       result.success();
                                       std::printf("first-frame %ld\n", residentKb());
                                       std::fflush(stdout);
                                       QTimer::singleShot(0, &app, &QCoreApplication::quit);
                                   });
    const ZelmoAppStart start =
        bridge::makeAppStart(&messenger, 0, nullptr, ZELMO_APP_VIEW_QT_WIDGET, &window);
    if (entry(&start) != 0)
        return 1;
    QTimer::singleShot(20000, &app, [] { std::_Exit(3); });
    const int code = app.exec();
    std::fflush(stdout);
    std::_Exit(code);
}
