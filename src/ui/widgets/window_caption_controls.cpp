/*
 * Lays the minimise and close buttons edge to edge and reports their joint size, from which
 * WindowChrome pins the row to its top-right corner.
 */
#include "ui/widgets/window_caption_controls.h"

#include "core/common/detached_task.h"
#include "ui/app_colors.h"
#include "ui/widgets/caption_button.h"
#include "ui/window_manager.h"

#include <QHBoxLayout>

WindowCaptionControls::WindowCaptionControls(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    // The style's default margins and spacing would make the row need more width than sizeHint()
    // counts.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Both buttons are children of this widget, which deletes them; the member pointers own
    // nothing.
    _minimize = new CaptionButton(
        QStringLiteral("minus"), [] { detached::start(WindowManager::minimize()); }, false, nullptr, this);
    _minimize->setObjectName(QStringLiteral("window-minimize"));
    // The host turns a close into hiding the window to the notification area.
    _close = new CaptionButton(
        QStringLiteral("close"), [] { detached::start(WindowManager::close()); }, true,
        [] { return AppPalette::current().secondaryText; }, this);
    _close->setObjectName(QStringLiteral("window-close"));
    row->addWidget(_minimize);
    row->addWidget(_close);
}

QSize WindowCaptionControls::sizeHint() const {
    // The height comes from the close button alone, so a taller minimise button would be squeezed.
    return {_minimize->sizeHint().width() + _close->sizeHint().width(), _close->sizeHint().height()};
}
