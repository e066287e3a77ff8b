/*
 * Holds the list of scenes and the local service they share, and adds the scenes of the app shell
 * itself. Registrars at namespace scope fill the list before main runs, and screenScenes() then
 * hands it out for reading. The shell scenes push a page, show a message bar, open a dialog or
 * leave the first page as it is.
 */
#include "screen_catalogue.h"

#include "app/splash_page.h"
#include "app/zelmo_vpn_app.h"
#include "local_service/local_service.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/widgets/app_navigator.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/overlay_host.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

// A plain dialog card to see the scrim and the caption buttons above it.
class SampleDialog : public QWidget {
public:
    explicit SampleDialog(QString text) : _text(std::move(text)) { setFixedSize(420, 180); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read on every paint, so the card takes the colours of the palette current at that
        // moment.
        const AppPalette &palette = AppPalette::current();
        painter.setBrush(palette.surface);
        painter.setPen(QPen(palette.outline, 1));
        // The half-pixel inset centres the 1-pixel outline on whole pixels: the 420×180 card is
        // outlined from 0.5 to 419.5 across, which keeps the line crisp and inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.setPen(palette.primaryText);
        painter.setFont(AppFonts::font(15, QFont::DemiBold));
        painter.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         _text);
    }

private:
    QString _text;
};

QString pickText(const ZelmoVpnApp &root, const char16_t *en, const char16_t *fa) {
    return AppLocalizations::of(&root).pick({en, fa});
}

} // namespace

LocalService &screenService() {
    // Created on first use and deliberately never deleted, so no destructor runs for it during
    // static teardown.
    static LocalService *const service = new LocalService;
    return *service;
}

namespace {
std::vector<ScreenScene> &registered() {
    // A function-local static is constructed on the first call. Registrars in other source files
    // run in no fixed order between files, so a plain global vector might not exist yet when the
    // first one adds to it.
    static std::vector<ScreenScene> scenes;
    return scenes;
}
} // namespace

const std::vector<ScreenScene> &screenScenes() {
    return registered();
}

ScreenSceneRegistrar::ScreenSceneRegistrar(std::vector<ScreenScene> scenes) {
    // The vector was passed by value, so its scenes can be moved out; their order is kept.
    for (ScreenScene &scene : scenes)
        registered().push_back(std::move(scene));
}

namespace {
const ScreenSceneRegistrar shellScenes{{
    {QStringLiteral("splash"), [](ZelmoVpnApp &root) { root.navigator()->push(new SplashPage); }, true},
    {QStringLiteral("first-page"), [](ZelmoVpnApp &) {}},
    {QStringLiteral("message-bars"),
     [](ZelmoVpnApp &root) {
         AppSnackBar::show(root.messages(),
                           pickText(root,
                                    u"Servers updated. Your favourites were kept, and the fastest "
                                    u"location is now first in the list.",
                                    u"سرویس‌ها به‌روزرسانی شدند"),
                           AppSnackBarKind::success);
     }},
    {QStringLiteral("message-bar-error"),
     [](ZelmoVpnApp &root) {
         AppSnackBar::show(root.messages(),
                           pickText(root, u"Couldn't open that. Try again from a browser.",
                                    u"باز نشد. از مرورگر امتحان کن."),
                           AppSnackBarKind::error);
     }},
    {QStringLiteral("dialog"),
     [](ZelmoVpnApp &root) {
         // Left open on purpose: the picture is taken while it shows.
         [](ZelmoVpnApp *r) -> QCoro::Task<void> {
             // Stays suspended while the dialog is open, and the scene returns meanwhile. The root
             // comes in as a parameter because a capture would not outlive the temporary lambda.
             co_await AppDialog::show(r->navigator(), new SampleDialog(QStringLiteral("Zelmo VPN")));
         }(&root);
     }},
}};
} // namespace
