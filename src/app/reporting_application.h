#pragma once

#include "bridge/messenger.h"

#include <QApplication>

// The application object the app makes itself when its host has none (a native-window view, as
// the Windows host gives). Whatever a handler throws while an event is delivered is caught here,
// so that it never reaches the host's own message loop, and handed to the app's error channel
// (bridge/framework_errors_channel.h) as a Qt host would hand it; without a handler on that
// channel yet it goes to standard error.
class ReportingApplication : public QApplication {
public:
    ReportingApplication(int &argc, char **argv, bridge::Messenger *messenger);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    void _report(const QString &message, QEvent::Type type);

    bridge::Messenger *_messenger;
};
