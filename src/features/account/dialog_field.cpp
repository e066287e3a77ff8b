/*
 * Wraps a frameless password line edit in a box that the outer widget paints itself: the input
 * handles text and caret, the widget draws background and border. Focus changes of the input
 * arrive through an event filter that just asks for a repaint, and paintEvent then reads the focus
 * state. The input's colours and font are set by _applyLook, at construction and again on a
 * language or mode change, while the box takes its colours from the palette at every paint.
 */
#include "features/account/dialog_field.h"

#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/text_block.h"

#include <QEvent>
#include <QPainter>

DialogField::DialogField(QString label, QWidget *parent) : QWidget(parent), _label(std::move(label)) {
    _input = new QLineEdit(this);
    _input->setObjectName(QStringLiteral("dialog-field-input"));
    _input->setEchoMode(QLineEdit::Password);
    _input->setFrame(false);
    _input->setPlaceholderText(_label);
    _input->setAccessibleName(_label);
    _input->setAttribute(Qt::WA_MacShowFocusRect, false);
    _input->installEventFilter(this);
    setFocusProxy(_input);
    setFixedHeight(46);
    setCursor(Qt::IBeamCursor);
    _applyLook();
}

void DialogField::_applyLook() {
    // The mask character is a style hint that only a style sheet sets per widget, and a widget with
    // a style sheet no longer takes the page's palette: its colours are given here, for the mode
    // in force (changeEvent calls this again when the mode changes).
    const AppPalette &palette = AppPalette::current();
    // Remembers the mode the style sheet was built for, so changeEvent can skip palette changes
    // that stay within the same mode.
    _dark = AppColors::isDark();
    _input->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; color: %1;"
                       " selection-background-color: %2; selection-color: white;"
                       " lineedit-password-character: 8226; }")
            .arg(palette.primaryText.name(QColor::HexArgb), accentRed().name(QColor::HexArgb)));
    QPalette colours = _input->palette();
    colours.setColor(QPalette::PlaceholderText, palette.mutedText);
    colours.setColor(QPalette::Text, palette.primaryText);
    _input->setPalette(colours);
    _input->setFont(AppFonts::font(14));
    _input->setLayoutDirection(hasArabicScript(_label) ? Qt::RightToLeft : Qt::LeftToRight);
    // AlignAbsolute keeps the text on the left edge: in a right-to-left layout Qt would otherwise
    // mirror AlignLeft to the right.
    _input->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
}

void DialogField::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    const bool focused = _input->hasFocus();
    // A pen of width 1 is centred on its path, so the half-pixel inset keeps the stroke on whole
    // pixels inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(AppColors::isDark() ? withAlpha(Qt::white, 0.03) : withAlpha(Qt::white, 0.9));
    painter.setPen(QPen(focused ? accentRed() : palette.outline, focused ? 1.5 : 1));
    painter.drawRoundedRect(box, 10, 10);
}

void DialogField::resizeEvent(QResizeEvent *) {
    _input->setGeometry(rect().adjusted(14, 2, -14, -2));
}

void DialogField::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange ||
        (event->type() == QEvent::PaletteChange && _dark != AppColors::isDark()))
        _applyLook();
    QWidget::changeEvent(event);
}

void DialogField::mousePressEvent(QMouseEvent *) {
    // Presses on the margins around the input land here, so they are handed on as focus.
    _input->setFocus(Qt::MouseFocusReason);
}

bool DialogField::eventFilter(QObject *watched, QEvent *event) {
    // The input holds the focus, not this widget, so its focus events are the cue to redraw the
    // border. They are observed and still reach the input.
    if (watched == _input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}
