#pragma once

#include "bridge/messenger.h"

#include <QApplication>

// The event loop's application object. Whatever a handler throws while an event is delivered is
// caught here, so the process keeps running, and handed to the app's error channel (see
// bridge/framework_errors_channel.h); without the app's handler it goes to standard error.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int &argc, char **argv, bridge::Messenger *messenger);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    void _report(const QString &message, QEvent::Type type);

    bridge::Messenger *_messenger;
};
