#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

// One diagnostics or maintenance action of the dashboard's card and the Tools page. The home
// screen builds the list, marks the running one busy and carries the action out.
struct QuickAction {
    QString icon;
    QString label;
    std::function<QCoro::Task<void>()> onTap;
    bool busy = false;
};
