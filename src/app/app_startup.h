#pragma once

#include "bridge/messenger.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class ZelmoVpnApp;

// The app's start, once per process: the error hooks, the window's options, the start line,
// the recovery of a kill switch an earlier run left engaged, the desktop-notification
// registration, and the root view in the host's view. A later step that fails is logged and
// reported, and the root view still runs: the host shows the window only after the app's first
// frame, so an app that never draws would lock the user out.
class AppStartup {
public:
    AppStartup() = delete;

    // The label of framework errors in the log, set apart from "Uncaught".
    static inline const QString kFrameworkErrorLabel = QStringLiteral("Qt error");

    static void installErrorHooks(bridge::Messenger *messenger);
    // Listens on the host's window events (bridge/window_manager_channel.h) and on the news of
    // its end (bridge/host_lifecycle_channel.h). ownRoot: the app's own root window inside a
    // native view, which it hides while the host's window cannot be seen; null when the app draws
    // into a widget of the host's, which follows its window by itself.
    static void installHostEvents(bridge::Messenger *messenger, QWidget *ownRoot = nullptr);
    static void frameworkErrorHook(const QString &exception, const QString &library,
                                   const std::optional<QString> &stack);
    static void uncaughtErrorHook(const QString &message, const QString &stack);

    // Configures the window through the window-management plugin and sets windowChromeActive.
    static QCoro::Task<void> _initWindowChrome(double devicePixelRatio);
    // Runs every step after the hooks; completes once the root view is in the host's view.
    static QCoro::Task<ZelmoVpnApp *> run(QWidget *view);
    // Tells the host the first frame is drawn, once the root has painted into an image.
    static void reportFirstFrame(QWidget *root);
};
