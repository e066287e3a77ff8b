#pragma once

#include "core/updates/startup_update.h"
#include "core/updates/update_outcome.h"

#include <QString>

#include <qcoro/qcorotask.h>

class AppLocalizations;
class QObject;
class AlertCard;
class SnackBarHost;

// The startup update dialog: the title by whether the update is required, the change log, Close
// (only when not required) and Download update. Download runs the verified download while the
// dialog stays open with its buttons enabled; when it ends and the dialog is still shown, the
// outcome's message goes to the message bar and the dialog closes unless the update is required.
class StartupUpdateDialog {
public:
    StartupUpdateDialog() = delete;

    static QString title(const AppLocalizations &l, const StartupUpdate &update);
    // The message for an outcome, none for installed; `error` tells the bar's kind.
    static std::optional<std::pair<QString, bool>> outcomeMessage(const AppLocalizations &l,
                                                                  UpdateOutcome outcome);
    // Builds the card; the host is where the outcome messages go.
    static AlertCard *create(const AppLocalizations &l, const StartupUpdate &update, SnackBarHost *messages);
    // The startup check's dialog over the context's window (a widget), for `UpdateChecker`.
    static QCoro::Task<> show(QObject *context, StartupUpdate update);
};
