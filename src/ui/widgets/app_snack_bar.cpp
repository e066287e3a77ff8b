/*
 * Shows one short message at a time, centred near the bottom of the host's parent, until its time
 * runs out or it is closed. SnackBarHost creates, places and removes the bar and shrinks itself to
 * the bar's size; SnackBar paints the message and merely asks to go through closeRequested(). The
 * bar's height and its painting share textWidth() and _textHeight(), and the close box serves
 * painting, mouse and accessibility alike.
 */
#include "ui/widgets/app_snack_bar.h"

#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/accessibility_texts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/text_block.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kWidth = 440;
constexpr double kPadding = 14;
constexpr double kIconSize = 20;
constexpr double kCloseSize = 28;
constexpr double kBottomMargin = 24;

TextBlock textBlockOf(const QString &text) {
    TextBlock block;
    block.text = text;
    block.font = AppFonts::font(13.5, QFont::Medium);
    block.maxLines = 3;
    block.rightToLeft = hasArabicScript(text);
    block.lineHeight = leading(1.35);
    return block;
}

// What the icon, the close box, the padding and the gaps leave over: 440 - 28 - 20 - 12 - 28 - 8 =
// 344.
double textWidth() {
    return kWidth - 2 * kPadding - kIconSize - 12 - kCloseSize - 8;
}

} // namespace

SnackBarHost::SnackBarHost(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("app-snack-bar-host"));
    // An explicit hide keeps the host from appearing together with its parent; it is visible only
    // while it has a bar.
    hide();
}

SnackBarHost *SnackBarHost::of(const QWidget *context) {
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        // At each level a host among the direct children is tried before the widget itself, so any
        // widget below the host's parent finds it, though the host is not its ancestor.
        if (auto *host = w->findChild<SnackBarHost *>(QString(), Qt::FindDirectChildrenOnly))
            return host;
        if (auto *self = qobject_cast<SnackBarHost *>(const_cast<QWidget *>(w)))
            return self;
    }
    return nullptr;
}

void SnackBarHost::show(const QString &text, AppSnackBarKind kind) {
    hideCurrent();
    auto *bar = new SnackBar(text, kind, this);
    bar->setObjectName(QStringLiteral("app-snack-bar"));
    _current = bar;
    connect(bar, &SnackBar::closeRequested, this, [this, bar] {
        // A replaced bar lives on until the event loop deletes it, and a late signal or timer from
        // it must not close its successor.
        if (_current == bar)
            hideCurrent();
    });
    // With the bar as context the timer is dropped when the bar is destroyed.
    QTimer::singleShot(kDisplayMs, bar, [this, bar] {
        if (_current == bar)
            hideCurrent();
    });
    _place();
    bar->show();
    // Qualified because the show() of this class, which takes a text, hides the inherited one.
    QWidget::show();
    raise();
}

void SnackBarHost::hideCurrent() {
    if (_current) {
        _current->hide();
        // Without a parent the old bar is no longer found among the host's children while it waits
        // to be deleted. It is not deleted at once, as the call may come from its own signal.
        _current->setParent(nullptr);
        _current->deleteLater();
        _current = nullptr;
    }
    QWidget::hide();
}

void SnackBarHost::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (_current)
        _current->setGeometry(rect());
}

// In a 1000 × 700 parent a bar 58 px high goes to x = (1000 - 440) / 2 = 280 and y = 700 - 58 - 24
// = 618.
void SnackBarHost::_place() {
    if (!_current || !parentWidget())
        return;
    const QSize size = _current->sizeHint();
    const QWidget *area = parentWidget();
    setGeometry((area->width() - size.width()) / 2,
                area->height() - size.height() - static_cast<int>(kBottomMargin), size.width(),
                size.height());
    _current->setGeometry(rect());
}

SnackBar::SnackBar(QString text, AppSnackBarKind kind, QWidget *parent)
    : QWidget(parent), AccessibleControl(this, QAccessible::AlertMessage), _text(std::move(text)),
      _kind(kind) {
    setAttribute(Qt::WA_Hover);
}

QList<AccessibleItem> SnackBar::accessibleItems() const {
    return {{QAccessible::Button,
             AppLocalizations::of(this).pick(accessibility_texts::kClose),
             {},
             _closeBox().toAlignedRect()}};
}

// Index 0 is the close button, the only item that accessibleItems() lists; any other index is
// refused.
bool SnackBar::accessiblePressItem(int index) {
    if (index != 0)
        return false;
    emit closeRequested();
    return true;
}

bool SnackBar::rightToLeft() const {
    return hasArabicScript(_text);
}

QColor SnackBar::kindColour() const {
    switch (_kind) {
    case AppSnackBarKind::info:
        return QColor::fromRgba(argb(0xFF55A7FF));
    case AppSnackBarKind::success:
        return QColor::fromRgba(argb(0xFF2ECC71));
    case AppSnackBarKind::error:
        return QColor::fromRgba(argb(0xFFEF3D45));
    }
    // Reached only by a value outside the enum, which is treated as info.
    return QColor::fromRgba(argb(0xFF55A7FF));
}

QString SnackBar::iconName() const {
    switch (_kind) {
    case AppSnackBarKind::info:
        return QStringLiteral("information-outline");
    case AppSnackBarKind::success:
        return QStringLiteral("check-circle-outline");
    case AppSnackBarKind::error:
        return QStringLiteral("alert-circle-outline");
    }
    return QStringLiteral("information-outline");
}

double SnackBar::_textHeight() const {
    return textBlockOf(_text).height(textWidth());
}

QSize SnackBar::sizeHint() const {
    // Text lower than the 28 px close box does not shrink the bar, so its height is at least 28 +
    // 2 * 14 = 56.
    const double content = std::max({_textHeight(), kIconSize, kCloseSize});
    return {static_cast<int>(kWidth), static_cast<int>(std::ceil(content + 2 * kPadding))};
}

QRectF SnackBar::_closeBox() const {
    // The mark is drawn 6 px inside this box, so the box is moved 6 px to the right: at a width of
    // 440 it spans 404 to 432 and the mark 410 to 426, which leaves the usual 14 px of padding.
    return {width() - kPadding - kCloseSize + 6, (height() - kCloseSize) / 2.0, kCloseSize, kCloseSize};
}

void SnackBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = kindColour();
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(box, QColor::fromRgba(argb(0xF21C1C20)));
    painter.setPen(QPen(withAlpha(colour, 0.85), 1));
    painter.drawPath(box);

    const double textTop = (height() - _textHeight()) / 2.0;
    AppIcon::paint(painter, QRectF(kPadding, (height() - kIconSize) / 2.0, kIconSize, kIconSize), iconName(),
                   colour);
    const QRectF textBox(kPadding + kIconSize + 12, textTop, textWidth(), _textHeight());
    textBlockOf(_text).paint(painter, textBox, QColor::fromRgba(argb(0xFFF2F2F3)));
    AppIcon::paint(painter, _closeBox().adjusted(6, 6, -6, -6), QStringLiteral("close"),
                   QColor::fromRgba(argb(0xFFA1A1A6)));
}

void SnackBar::mouseReleaseEvent(QMouseEvent *event) {
    // The whole 28 px box counts, not just the 16 px mark drawn in it.
    if (_closeBox().contains(event->position()))
        emit closeRequested();
}

void AppSnackBar::show(SnackBarHost *messenger, const QString &text, AppSnackBarKind kind) {
    // A null messenger is ignored, so the result of SnackBarHost::of() can be passed on unchecked;
    // the message is then not shown.
    if (messenger)
        messenger->show(text, kind);
}
