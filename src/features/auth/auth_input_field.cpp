/*
 * Wraps a frameless QLineEdit in a box that the field paints itself. The event filter on the input
 * sees focus come and go and starts the animation, each step of which stores _focus and asks for a
 * repaint; paintEvent(), borderColour() and iconColour() all mix in the accent by that one value.
 * _applyLook() dresses the input at construction, on a language change and when painting finds
 * that the accent has moved on.
 */
#include "features/auth/auth_input_field.h"

#include "features/auth/auth_palette.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/hover_animation.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QProxyStyle>

namespace {

constexpr double kRadius = 14;
constexpr int kIconSize = 20;

// Obscured characters show as "•" whatever the platform style would use.
class ObscuringStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return AuthInputField::kObscuringCharacter;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

AuthInputField::AuthInputField(QString icon, bool obscure, QWidget *trailing, Keyboard keyboard,
                               QWidget *parent)
    : QWidget(parent), _icon(std::move(icon)), _trailing(trailing) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);

    _input = new QLineEdit(this);
    _style = new ObscuringStyle;
    // QWidget::setStyle() does not take ownership, so the field becomes the style's parent and
    // deletes it.
    _style->setParent(this);
    _input->setStyle(_style);
    _input->setFrame(false);
    _input->setAttribute(Qt::WA_MacShowFocusRect, false);
    _input->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Hints for an on-screen keyboard only: what may be typed is the page's check to make.
    switch (keyboard) {
    case Keyboard::text:
        _input->setInputMethodHints(Qt::ImhNone);
        break;
    case Keyboard::email:
        _input->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        break;
    case Keyboard::number:
        _input->setInputMethodHints(Qt::ImhPreferNumbers);
        break;
    }
    _input->installEventFilter(this);
    // Giving the field focus puts the caret in the input.
    setFocusProxy(_input);

    auto *row = new QHBoxLayout(this);
    // The left margin, 16 + 20 + 12 = 48, keeps the text clear of the icon, which paintEvent()
    // draws and the layout knows nothing of.
    row->setContentsMargins(16 + kIconSize + 12, 0, trailing ? 7 : 16, 0);
    row->setSpacing(8);
    row->addWidget(_input, 1);
    if (trailing != nullptr) {
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }

    connect(_input, &QLineEdit::returnPressed, this, [this] {
        // Read at the moment of the press, so setSubmit() may come later or be called again.
        if (_submit)
            _submit();
    });
    _animation.setDuration(kFocusMs);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _focus = value.toDouble();
        update();
    });
    // Has to follow the switch above: that replaces the whole set of hints and would wipe the
    // flags added here.
    setObscure(obscure);
    _applyLook();
}

void AuthInputField::setHint(const QString &hint) {
    _input->setPlaceholderText(hint);
    _input->setAccessibleName(hint);
}

void AuthInputField::setObscure(bool obscure) {
    _input->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    Qt::InputMethodHints hints = _input->inputMethodHints();
    // Changes just these three flags, so the keyboard's own hints outlast showing and hiding the
    // password.
    hints.setFlag(Qt::ImhHiddenText, obscure);
    hints.setFlag(Qt::ImhNoPredictiveText, obscure);
    hints.setFlag(Qt::ImhNoAutoUppercase, obscure);
    _input->setInputMethodHints(hints);
}

void AuthInputField::setRightToLeft(bool rightToLeft) {
    _input->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // Without AlignAbsolute, Qt would turn AlignLeft into the right side once the direction is
    // right to left.
    _input->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
}

QColor AuthInputField::borderColour() const {
    return blend(auth_palette::neutralBorder(), auth_palette::accentRed(), _focus);
}

QColor AuthInputField::iconColour() const {
    return blend(auth_palette::mutedText(), auth_palette::accentRed(), _focus);
}

void AuthInputField::_applyLook() {
    _input->setFont(AppFonts::font(15));
    QPalette palette = _input->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Text, auth_palette::primaryText());
    palette.setColor(QPalette::PlaceholderText, auth_palette::mutedText());
    // paintEvent() compares this entry with the accent at the same 0.45, so the two factors must
    // change together.
    palette.setColor(QPalette::Highlight, withAlpha(auth_palette::accentRed(), 0.45));
    palette.setColor(QPalette::HighlightedText, auth_palette::primaryText());
    _input->setPalette(palette);
    // The app's style sheet (its tooltips) puts every widget under the style-sheet style, which
    // paints a line edit's own box unless a rule of the widget says otherwise.
    _input->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; "
                                         "color: %1; selection-background-color: %2; selection-color: %1; }")
                              .arg(auth_palette::primaryText().name(QColor::HexRgb),
                                   withAlpha(auth_palette::accentRed(), 0.45).name(QColor::HexArgb)));
    _input->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
}

void AuthInputField::_focusChanged(bool focused) {
    _animation.stop();
    // Starting from the present value avoids a jump: focus lost at 0.6 fades from 0.6 to 0, again
    // over the full 140 ms.
    _animation.setStartValue(_focus);
    _animation.setEndValue(focused ? 1.0 : 0.0);
    _animation.start();
}

bool AuthInputField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _input) {
        if (event->type() == QEvent::FocusIn)
            _focusChanged(true);
        else if (event->type() == QEvent::FocusOut)
            _focusChanged(false);
    }
    return QWidget::eventFilter(watched, event);
}

void AuthInputField::mousePressEvent(QMouseEvent *event) {
    // A press on the icon or the padding lands on the field, not on the input.
    _input->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void AuthInputField::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        _applyLook();
}

void AuthInputField::paintEvent(QPaintEvent *) {
    // The accent may have changed since the last paint: the selection colour follows it.
    const QColor highlight = withAlpha(auth_palette::accentRed(), 0.45);
    if (_input->palette().color(QPalette::Highlight) != highlight)
        _applyLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half of the 1.2 wide pen, so the border is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    painter.setBrush(blend(auth_palette::fieldFill(), auth_palette::accentRed(), 0.04 * _focus));
    painter.setPen(QPen(borderColour(), 1.2));
    painter.drawRoundedRect(box, kRadius, kRadius);
    if (_focus > 0) {
        // The glow lies just inside the border, so the field keeps the width of its neighbours.
        const QColor accent = auth_palette::accentRed();
        painter.setBrush(Qt::NoBrush);
        // The two 3 wide strokes lie side by side: this one covers 0.5 to 3.5 inside the box edge,
        // the fainter next one 3 to 6. Each radius shrinks by its inset, 14 to 12 and 9.5, to keep
        // the corners parallel.
        painter.setPen(QPen(withAlpha(accent, 0.20 * _focus), 3));
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), kRadius - 2, kRadius - 2);
        painter.setPen(QPen(withAlpha(accent, 0.08 * _focus), 3));
        painter.drawRoundedRect(box.adjusted(4.5, 4.5, -4.5, -4.5), kRadius - 4.5, kRadius - 4.5);
    }
    // In the 50 high field the centre is 25, so the icon spans 15 to 35 down and 16.6 to 36.6
    // across, short of the input at 48.
    const QRectF icon(box.left() + 16, box.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
    AppIcon::paint(painter, icon, _icon, iconColour());
}
