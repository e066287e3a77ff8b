/*
 * Builds the update dialog's card and runs its download as a coroutine started from the Download
 * button. The coroutine gets the update by value and the card and message host as guarded
 * pointers, so the dialog may go away while the download is pending. The outcome then becomes an
 * optional message, shown before the card is closed.
 */
#include "features/updates/startup_update_dialog.h"

#include "core/common/bidi_text.h"
#include "core/common/detached_task.h"
#include "core/updates/update_checker.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/update_texts.h"
#include "ui/widgets/alert_card.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/overlay_host.h"

#include <QPointer>
#include <QPushButton>

#include <memory>

namespace {

QCoro::Task<void> download(QPointer<AlertCard> card, StartupUpdate update, QPointer<SnackBarHost> messages,
                           const AppLocalizations *l) {
    const UpdateOutcome outcome = co_await UpdateChecker::downloadOrOpen(update.info);
    // During the await the card may have been deleted, which nulls the pointer, or closed while
    // the object still exists. Either way the outcome is dropped without a message.
    if (!card || !AppDialog::isOpen(card))
        co_return;
    if (const auto message = StartupUpdateDialog::outcomeMessage(*l, outcome))
        AppSnackBar::show(messages, message->first,
                          message->second ? AppSnackBarKind::error : AppSnackBarKind::info);
    // A required update keeps its card whatever the outcome, so a failed download can be started
    // again from it. An installed outcome shows no message, yet an optional card still closes.
    if (!update.required)
        AppDialog::close(card);
}

} // namespace

QString StartupUpdateDialog::title(const AppLocalizations &l, const StartupUpdate &update) {
    using namespace update_texts;
    const QString version = BidiText::isolated(update.info.latestVersion);
    return update.required ? l.pick(kRequiredTitleBefore) + version + l.pick(kRequiredTitleAfter)
                           : l.pick(kNewTitleBefore) + version + l.pick(kNewTitleAfter);
}

std::optional<std::pair<QString, bool>> StartupUpdateDialog::outcomeMessage(const AppLocalizations &l,
                                                                            UpdateOutcome outcome) {
    switch (outcome) {
    case UpdateOutcome::installed:
        return std::nullopt;
    case UpdateOutcome::openedInBrowser:
        return std::pair{l.pick(update_texts::kOpenedInBrowser), false};
    case UpdateOutcome::failed:
    case UpdateOutcome::signatureRejected:
        return std::pair{l.pick(update_texts::kNotVerified), true};
    }
    return std::nullopt;
}

AlertCard *StartupUpdateDialog::create(const AppLocalizations &l, const StartupUpdate &update,
                                       SnackBarHost *messages) {
    std::vector<AlertCard::Button> buttons;
    if (!update.required)
        buttons.push_back({l.pick(update_texts::kClose), AlertCard::ButtonRole::secondary, {}, nullptr});
    // The card does not exist yet when its buttons are made.
    auto card = std::make_shared<QPointer<AlertCard>>();
    QPointer<SnackBarHost> host(messages);
    const AppLocalizations *texts = &l;
    buttons.push_back(
        {l.pick(update_texts::kDownload), AlertCard::ButtonRole::primary, {}, [card, update, host, texts] {
             // The coroutine takes its parameters by value, so its frame keeps copies after this
             // callback returns. Only the localizations travel as a plain pointer and must outlive
             // the download.
             detached::start(download(*card, update, host, texts));
         }});
    // The notes are the backend's: each paragraph cleaned and isolated.
    *card = new AlertCard(title(l, update), BidiText::paragraphs(update.info.changelog), std::move(buttons));
    return *card;
}

QCoro::Task<> StartupUpdateDialog::show(QObject *context, StartupUpdate update) {
    auto *const view = qobject_cast<QWidget *>(context);
    // A null context, or one that is not a widget, ends here, before a card is allocated that
    // nothing would show.
    if (view == nullptr)
        co_return;
    AlertCard *card = create(AppLocalizations::of(view), update, SnackBarHost::of(view));
    DialogOptions options;
    options.barrierDismissible = !update.required;
    co_await AppDialog::show(view, card, options);
}
