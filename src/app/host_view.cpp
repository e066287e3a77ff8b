#include "app/host_view.h"

#include "app/reporting_application.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdint>

namespace HostView {

namespace {

QApplication *widgetsApplication() {
    return qobject_cast<QApplication *>(QCoreApplication::instance());
}

// A host without Qt leaves the application object to the app, and with it the catching of what
// an event handler throws (a host of Qt does that in its own). Qt keeps references to argc and
// argv for the application's whole life, which here is the process's; it gets the program name
// alone, so no host argument is taken for one of Qt's own options.
QApplication *applicationForNativeHost(bridge::Messenger *messenger) {
    if (QCoreApplication::instance() != nullptr)
        return widgetsApplication();
    static int argc = 1;
    static char name[] = "ZelmoVPN";
    static char *argv[] = {name, nullptr};
    auto *application = new ReportingApplication(argc, argv, messenger);
    // No top-level window of the app ever closes the host's window; the host ends the process.
    application->setQuitOnLastWindowClosed(false);
    return application;
}

QWidget *embedIn(WId nativeView) {
    QWindow *parent = QWindow::fromWinId(nativeView);
    if (parent == nullptr)
        return nullptr;
    auto *root = new QWidget(nullptr, Qt::FramelessWindowHint);
    root->setAttribute(Qt::WA_NativeWindow);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The root's own native window becomes a child of the host's: it then follows the size the
    // host gives it and the pixel ratio of the screen it is on, as any Qt window does.
    root->winId();
    root->windowHandle()->setParent(parent);
    // Qt does not show a window of no size. Not every platform reports a foreign window's size;
    // where it does not, the host's sizing of its view's children (at once after this call)
    // gives the root its size.
    const QSize size = parent->geometry().size();
    root->setGeometry(QRect(QPoint(0, 0), size.isEmpty() ? QSize(1, 1) : size));
    root->show();
    return root;
}

} // namespace

QWidget *open(const ZelmoAppStart &start) {
    switch (start.viewKind) {
    case ZELMO_APP_VIEW_QT_WIDGET:
        // The app draws widgets into the host's widget: the host must have made a widgets application.
        return widgetsApplication() != nullptr ? static_cast<QWidget *>(start.view) : nullptr;
    case ZELMO_APP_VIEW_NATIVE_WINDOW:
        if (applicationForNativeHost(start.messenger) == nullptr)
            return nullptr;
        return embedIn(static_cast<WId>(reinterpret_cast<std::uintptr_t>(start.view)));
    default:
        return nullptr;
    }
}

} // namespace HostView
