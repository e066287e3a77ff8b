/*
 * Builds a dialog card whose buttons and extra widget are real children while its title and text
 * are painted straight onto it. The constructor creates the buttons, styles them and then fixes
 * the size. sizeHint(), resizeEvent() and paintEvent() each walk the same vertical layout through
 * the same text blocks and constants, so a change of spacing in one has to be made in the others.
 * _buttons and _buttonWidgets run in parallel, and the styling pairs them by index.
 */
#include "ui/widgets/alert_card.h"

#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/app_theme.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/overlay_host.h"
#include "ui/widgets/text_block.h"

#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

constexpr int kPadding = 24;
constexpr int kButtonHeight = 38;
constexpr int kGap = 14;
constexpr int kIconSize = 18;

// Measuring and painting both build their block here, so the height reserved is the height of the
// text as drawn.
TextBlock titleBlock(const QString &text) {
    return TextBlock{text,        AppFonts::font(17, QFont::DemiBold), 4, hasArabicScript(text), false,
                     leading(1.3)};
}

TextBlock contentBlock(const QString &text) {
    return TextBlock{text, AppFonts::font(13.5), 12, hasArabicScript(text), false, leading(1.45)};
}

} // namespace

AlertCard::AlertCard(QString title, QString content, std::vector<Button> buttons, QWidget *extra, int width)
    : _title(std::move(title)), _content(std::move(content)), _extra(extra), _width(width),
      _buttons(std::move(buttons)) {
    setObjectName(QStringLiteral("alert-card"));
    // The card becomes the parent and so the owner: the extra widget is deleted along with it.
    if (_extra)
        _extra->setParent(this);
    for (const Button &b : _buttons) {
        auto *button = new QPushButton(b.text, this);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(kButtonHeight);
        // The handler holds the button's data by value, so its action and result do not depend on
        // the element of _buttons staying where it is.
        const Button copy = b;
        connect(button, &QPushButton::clicked, this, [this, copy] {
            if (copy.action)
                copy.action();
            else
                AppDialog::close(this, copy.result);
        });
        _buttonWidgets.append(button);
    }
    _style();
    // The height is taken once, so the extra widget must already have its contents, and with them
    // its sizeHint(), when it is handed over.
    setFixedSize(sizeHint());
}

// Matches the whole text exactly and returns the first hit, so of two buttons with equal text only
// the earlier can be found. Null when there is none.
QPushButton *AlertCard::buttonWithText(const QString &text) const {
    for (QPushButton *b : _buttonWidgets) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

void AlertCard::setButtonsEnabled(bool enabled) {
    for (QPushButton *b : _buttonWidgets)
        b->setEnabled(enabled);
}

double AlertCard::_textHeight() const {
    const double inner = _width - 2 * kPadding;
    double h = titleBlock(_title).height(inner);
    if (!_content.isEmpty())
        h += 10 + contentBlock(_content).height(inner);
    return h;
}

// With 60 px of text, no extra widget and a row of buttons the height is 24 + 60 + 22 + 38 + 24 =
// 168; without buttons the 22 px gap goes as well.
QSize AlertCard::sizeHint() const {
    double h = kPadding + _textHeight();
    if (_extra)
        h += kGap + _extra->sizeHint().height();
    if (!_buttonWidgets.isEmpty())
        h += 22 + kButtonHeight;
    h += kPadding;
    return {_width, static_cast<int>(std::ceil(h))};
}

void AlertCard::_style() {
    const AppPalette &palette = AppPalette::current();
    const QColor accent = accentRed();
    const QFont font = AppFonts::font(13.5, QFont::DemiBold);
    for (qsizetype i = 0; i < _buttonWidgets.size(); ++i) {
        QPushButton *button = _buttonWidgets[i];
        button->setFont(font);
        // The constructor appends one widget per entry in order, so i means the same button in
        // both lists.
        const ButtonRole role = _buttons[static_cast<size_t>(i)].role;
        QString style;
        if (role == ButtonRole::secondary) {
            // The hover colour is written with its alpha, because plain name() drops it and the
            // faint tint would become a solid fill.
            style = QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                   " border-radius: 10px; padding: 0 18px; }"
                                   "QPushButton:hover { background: %3; }"
                                   "QPushButton:disabled { color: %4; }")
                        .arg(palette.primaryText.name(), palette.outline.name(),
                             withAlpha(palette.primaryText, 0.06).name(QColor::HexArgb),
                             palette.mutedText.name());
        } else {
            const QColor fill = role == ButtonRole::destructive ? QColor::fromRgba(argb(0xFFE23A3F)) : accent;
            style =
                QStringLiteral(
                    "QPushButton { color: white; background: %1; border: none; border-radius: 10px;"
                    " padding: 0 18px; }"
                    "QPushButton:hover { background: %2; }"
                    "QPushButton:disabled { background: %3; }")
                    .arg(fill.name(), fill.lighter(112).name(), withAlpha(fill, 0.45).name(QColor::HexArgb));
        }
        button->setStyleSheet(style);
        if (const QString &icon = _buttons[static_cast<size_t>(i)].icon; !icon.isEmpty()) {
            const QColor ink = role == ButtonRole::secondary ? palette.primaryText : QColor(Qt::white);
            // The icon is tinted as it is rendered and cannot follow a palette by itself, so each
            // restyling has to render it again.
            button->setIcon(QIcon(AppIcon::pixmap(icon, kIconSize, ink, button->devicePixelRatioF())));
            button->setIconSize(QSize(kIconSize, kIconSize));
        }
        button->adjustSize();
        button->setFixedHeight(kButtonHeight);
    }
}

// The extra widget is placed downwards from the text, the buttons upwards from the bottom edge.
// The row is filled from the right, starting with the last button: in a 440 px card a last button
// 100 px wide goes to x = 316, and an 84 px one before it to 316 - 10 - 84 = 222.
void AlertCard::resizeEvent(QResizeEvent *) {
    int y = kPadding + static_cast<int>(std::ceil(_textHeight()));
    if (_extra) {
        y += kGap;
        const int h = _extra->sizeHint().height();
        _extra->setGeometry(kPadding, y, _width - 2 * kPadding, h);
        y += h;
    }
    int x = width() - kPadding;
    for (auto it = _buttonWidgets.rbegin(); it != _buttonWidgets.rend(); ++it) {
        QPushButton *button = *it;
        const int w = std::max(button->sizeHint().width(), 84);
        x -= w;
        button->setGeometry(x, height() - kPadding - kButtonHeight, w, kButtonHeight);
        x -= 10;
    }
}

void AlertCard::changeEvent(QEvent *event) {
    // The style sheets hold colours as literal text, so a new palette shows only once they are
    // built again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange)
        _style();
    QWidget::changeEvent(event);
}

void AlertCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    const AppThemeData theme = themeFor(AppColors::isDark());
    QPainterPath card;
    // The half pixel inset centres the 1 px outline on whole pixels; on the edge itself half of it
    // would be clipped.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme.dialogRadius,
                        theme.dialogRadius);
    painter.fillPath(card, theme.dialogBackground);
    painter.setPen(QPen(theme.outline, 1));
    painter.drawPath(card);
    const double inner = _width - 2 * kPadding;
    double y = kPadding;
    y += titleBlock(_title).paint(painter, QRectF(kPadding, y, inner, 1000), palette.primaryText);
    // These 10 px are the gap that _textHeight() counts before the content.
    if (!_content.isEmpty())
        contentBlock(_content).paint(painter, QRectF(kPadding, y + 10, inner, 1000), palette.secondaryText);
}
