#pragma once

#include "bridge/messenger.h"

#include <QPointer>
#include <QWidget>

// "zelmo/file_selector" (bridge/file_selector_channel.h): Qt's file dialog, modal over the main
// window. The call is answered when the dialog closes.
class FileSelectorPlugin {
public:
    explicit FileSelectorPlugin(QWidget *window);

    void handle(const bridge::MethodCall &call, const bridge::PendingResult &result);

    // The dialog's name filters for the accepted type groups ("Programs (*.exe)"); none when the
    // argument has the wrong shape. An empty list allows every file.
    static std::optional<QStringList> nameFilters(const bridge::ChannelValue &argument);

private:
    QPointer<QWidget> _window;
};
