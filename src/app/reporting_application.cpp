#include "app/reporting_application.h"

#include "bridge/framework_errors_channel.h"

#include <exception>

ReportingApplication::ReportingApplication(int &argc, char **argv, bridge::Messenger *messenger)
    : QApplication(argc, argv), _messenger(messenger) {}

bool ReportingApplication::notify(QObject *receiver, QEvent *event) {
    const QEvent::Type type = event->type();
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        _report(QString::fromUtf8(error.what()), type);
    } catch (...) {
        _report(QStringLiteral("Unknown error"), type);
    }
    return false;
}

void ReportingApplication::_report(const QString &message, QEvent::Type type) {
    // Timers and queued calls (coroutines resume through them) are the event loop's own
    // callbacks; everything else is a widget's event.
    const bool callback = type == QEvent::Timer || type == QEvent::MetaCall;
    const std::string library =
        callback ? bridge::kFrameworkErrorEventLoopLibrary : bridge::kFrameworkErrorWidgetsLibrary;
    if (_messenger == nullptr || !_messenger->hasMethodCallHandler(bridge::kFrameworkErrorsChannel)) {
        qWarning("Error in an event handler (%s): %s", library.c_str(), qUtf8Printable(message));
        return;
    }
    try {
        _messenger->invokeMethod(
            bridge::kFrameworkErrorsChannel,
            bridge::MethodCall{bridge::kFrameworkErrorReportMethod,
                               bridge::ValueMap{{bridge::kFrameworkErrorExceptionKey, message.toStdString()},
                                                {bridge::kFrameworkErrorLibraryKey, library}}},
            [](bridge::MethodOutcome) {});
    } catch (...) {
        // A report that fails must not take the event loop down with it.
    }
}
