/*
 * Lays out and paints the connection row: the flag, the pill and the menu dots are child widgets,
 * while the card draws the texts itself. setInput stores a new input before _apply refreshes the
 * children and accessible texts and asks for a repaint; that order matters because both buttons
 * read what they need back from the card. Taps travel the other way, through the callbacks given
 * to the constructor. Painting takes its limits from the child positions set in resizeEvent.
 * Measured text widths are kept until the text or font changes, because the spinner repaints
 * often.
 */
#include "features/home/widgets/connection_card.h"

#include "core/common/bidi_text.h"
#include "features/home/widgets/flag_image.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/home_texts.h"
#include "ui/widgets/accessible_control.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/hover_animation.h"
#include "ui/widgets/spinner_patch.h"
#include "ui/widgets/text_block.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVariantAnimation>

namespace {

constexpr int kPadding = 18;
constexpr int kButtonWidth = 150;
constexpr int kButtonHeight = 44;
constexpr double kCornerRadius = 14;
// Between the last field and the button.
constexpr int kGapBeforeButton = 16;
const QString kDash = QStringLiteral("—");

// The pill that connects and disconnects. It never disables: the home screen decides what a tap
// means in each state.
class ConnectPill : public QWidget, public AccessibleControl {
public:
    ConnectPill(ConnectionCard *card, std::function<void()> onTap)
        : QWidget(card), AccessibleControl(this, QAccessible::Button), _card(card), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        _hover = new HoverAnimation(this, 140);
        // The phase runs from 0 to 1 in 900 ms and, with a loop count of -1, begins again until
        // sync() stops it.
        _spin.setStartValue(0.0);
        _spin.setEndValue(1.0);
        _spin.setDuration(900);
        _spin.setLoopCount(-1);
        // A turn of the spinner repaints the patch over the pill's straight part, not the pill's
        // label and the card beneath.
        _spinner = new SpinnerPatch(
            this, [this] { return _fill(); }, Qt::white, 2);
        connect(&_spin, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { _spinner->setPhase(value.toDouble()); });
    }
    // Brings the pill to the card's current input. The card calls it from _apply, after the new
    // input is stored, since the label and the busy state are read from there.
    void sync() {
        // A turn already running is left alone: progress reports during a connect bring new
        // inputs, and with them further calls of sync().
        const bool spinning = _card->buttonSpins();
        if (spinning && _spin.state() != QAbstractAnimation::Running)
            _spin.start();
        else if (!spinning)
            _spin.stop();
        // Comes after the start or stop because it hands the spinner the animation's current
        // value.
        _placeSpinner();
        update();
        accessibleChanged();
    }
    QAccessible::State accessibleState() const override {
        QAccessible::State state;
        state.busy = _card->buttonSpins();
        return state;
    }
    // Runs the same callback as a mouse tap. False tells the caller that there was nothing to run.
    bool accessiblePress() override {
        if (!_onTap)
            return false;
        _onTap();
        return true;
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double hover = _hover->value();
        const QRectF pill = _pill();
        const QColor fill = _fill();
        const VpnStatus status = _card->input().status;
        // Half the height as the corner radius gives fully round ends: a 46 pixel high widget
        // leaves a pill of 40, so the radius is 20.
        const double end = pill.height() / 2;
        QColor shadow = accentRed();
        // The shadow's opacity goes from 0.18 at rest to 0.40 under the pointer.
        shadow.setAlphaF(0.18 + 0.22 * hover);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shadow);
        painter.drawRoundedRect(pill.translated(0, 2), end, end);
        painter.setBrush(fill);
        painter.drawRoundedRect(pill, end, end);

        const QRectF iconBox = _iconBox();
        // Busy, the spinner's patch paints over the icon's place.
        if (!_card->buttonSpins())
            AppIcon::paint(painter, iconBox,
                           status == VpnStatus::connected ? QStringLiteral("power")
                                                          : QStringLiteral("lightning-bolt"),
                           Qt::white);
        const QString label = _card->buttonLabel();
        // The text begins 8 pixels after the icon, the same gap _iconBox counts when it centres
        // the two. The 2 extra pixels keep rounding from clipping the last glyph.
        const QRectF textBox(iconBox.right() + 8, pill.top(), _labelWidth(label) + 2, pill.height());
        // A turn of the spinner dirties just its own patch, so the label need not be laid out
        // again for it.
        if (!event->rect().intersects(textBox.toAlignedRect()))
            return;
        painter.setPen(Qt::white);
        painter.setFont(_labelFont());
        // The direction orders the characters of a Persian label. AlignAbsolute keeps AlignLeft
        // from being mirrored by it, so the label stays beside the icon in both languages.
        painter.setLayoutDirection(hasArabicScript(label) ? Qt::RightToLeft : Qt::LeftToRight);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute, label);
    }
    // Acts on release and only inside the widget, so a press can still be called off by dragging
    // away before letting go.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

    void resizeEvent(QResizeEvent *) override { _placeSpinner(); }

private:
    static QFont _labelFont() { return AppFonts::font(14, QFont::DemiBold); }
    // Leaves 2 pixels free above and 4 below. The shadow, drawn 2 pixels lower than the pill,
    // needs the larger gap to fit into the widget.
    QRectF _pill() const { return QRectF(rect()).adjusted(2, 2, -2, -4); }
    QColor _fill() const { return blend(accentRed(), accentRedDark(), _hover->value()); }
    // The spinner stands where the icon would, between the pill's round ends; the label beside it
    // places it, so a new label or size moves it.
    void _placeSpinner() {
        // Depends on the status and not on the animation, so a resize while idle keeps the spinner
        // hidden.
        if (!_card->buttonSpins()) {
            _spinner->hide();
            return;
        }
        _spinner->place(_iconBox().adjusted(1, 1, -1, -1));
        // The patch may have been hidden since its last phase, so it gets the current one before
        // it is shown instead of waiting for the next tick.
        _spinner->setPhase(_spin.currentValue().toDouble());
        _spinner->show();
    }
    // Measured once per label and font: the spinner asks for its box on every turn.
    double _labelWidth(const QString &label) const {
        const QFont font = _labelFont();
        // The font is part of the comparison because the same label has another width after a font
        // change.
        if (label != _measuredLabel || font != _measuredFont) {
            _measuredLabel = label;
            _measuredFont = font;
            _measuredWidth = QFontMetricsF(font).horizontalAdvance(label);
        }
        return _measuredWidth;
    }
    // Centres icon, gap and label as one group. With a widget 150 wide and a label of 74, the
    // group is 18 + 8 + 74 = 100 wide and the pill's centre is at 75, so the icon starts at 25 and
    // the label runs from 51 to 125.
    QRectF _iconBox() const {
        const QRectF pill = _pill();
        const double total = kIconSize + 8 + _labelWidth(_card->buttonLabel());
        const double x = pill.center().x() - total / 2;
        return {x, pill.center().y() - kIconSize / 2, kIconSize, kIconSize};
    }

    static constexpr double kIconSize = 18;
    // The card is also this widget's parent, so the pointer stays good for as long as the pill
    // lives.
    ConnectionCard *_card;
    std::function<void()> _onTap;
    HoverAnimation *_hover;
    QVariantAnimation _spin;
    SpinnerPatch *_spinner;
    // A cache filled from const methods, hence mutable; _labelWidth is the one place that writes
    // it.
    mutable QString _measuredLabel;
    mutable QFont _measuredFont;
    mutable double _measuredWidth = 0;
};

// Its name is its tooltip; it opens a menu.
class MenuDots : public QWidget, public AccessibleControl {
public:
    MenuDots(ConnectionCard *card)
        : QWidget(card), AccessibleControl(this, QAccessible::ButtonMenu), _card(card) {
        setCursor(Qt::PointingHandCursor);
        _hover = new HoverAnimation(this, 120);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = AppPalette::current();
        // At rest there is no background at all; the rounded patch fades in up to an opacity of
        // 0.08.
        if (_hover->value() > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(palette.primaryText, 0.08 * _hover->value()));
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
        }
        AppIcon::paint(painter, QRectF(rect()).adjusted(8, 8, -8, -8), QStringLiteral("dots-vertical"),
                       palette.secondaryText);
    }
    QAccessible::State accessibleState() const override {
        QAccessible::State state;
        state.hasPopup = true;
        return state;
    }
    // Opens a freshly built menu below the dots' lower left corner, so its texts and the state of
    // the copy entry match the card at that moment. popup() returns at once, which is why the menu
    // is left to delete itself on closing.
    bool accessiblePress() override {
        QMenu *menu = _card->buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(QPoint(0, height())));
        return true;
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        accessiblePress();
    }

private:
    ConnectionCard *_card;
    HoverAnimation *_hover;
};

} // namespace

ConnectionCard::ConnectionCard(ConnectionCardInput input, std::function<void()> connect,
                               std::function<void()> locations, QWidget *parent)
    : QWidget(parent), _input(std::move(input)), _connect(std::move(connect)),
      _locations(std::move(locations)) {
    // The names and accessible texts let a screen reader, and a script driving the window, find
    // the card and the button wherever the layout puts them.
    setObjectName(QStringLiteral("connection-card"));
    _flag = new FlagImage(QStringLiteral("xx"), 34, 6, this);
    // The pill gets a wrapper and not the callback itself, so an empty callback is checked at the
    // time of the tap and simply does nothing.
    _button = new ConnectPill(this, [this] {
        if (_connect)
            _connect();
    });
    _button->setObjectName(QStringLiteral("connect-button"));
    _menuButton = new MenuDots(this);
    // Must come last: it uses the flag and both buttons, which have to exist by then.
    _apply();
}

void ConnectionCard::setInput(ConnectionCardInput input) {
    if (input == _input)
        return;
    _input = std::move(input);
    _apply();
}

// Runs after construction, after a changed input and after a language change, so whatever depends
// on the input or the language outside of painting belongs here.
void ConnectionCard::_apply() {
    _flag->setCountryCode(_input.server ? _input.server->countryCode : QStringLiteral("xx"));
    _menuButton->setToolTip(_t(home_texts::kConnectionOptions.en, home_texts::kConnectionOptions.fa));
    // The header knows the button as a plain QWidget because the pill's class is local to this
    // source. The cast holds as long as the constructor creates nothing else for _button.
    static_cast<ConnectPill *>(_button)->sync();
    // Set only on a change: the card gets a new input on every rebuild of the home screen.
    const auto describe = [](QWidget *widget, const QString &name, const QString &description) {
        if (widget->accessibleName() != name)
            widget->setAccessibleName(name);
        if (widget->accessibleDescription() != description)
            widget->setAccessibleDescription(description);
    };
    describe(this, _input.server ? BidiText::oneLine(_input.server->country) : countryText(), statusText());
    describe(_button, buttonLabel(), statusText());
    update();
}

QString ConnectionCard::_t(const char16_t *en, const char16_t *fa) const {
    return AppLocalizations::of(this).pick(L10nText{en, fa});
}

// Returns the trimmed city, or nothing when the text is missing, blank or just a number.
std::optional<QString> ConnectionCard::_usableCity(const std::optional<QString> &text) {
    if (!text)
        return std::nullopt;
    // The pattern must match the whole text: "#104" and "12345" are refused, while "Paris 2", the
    // single digit "7" and the six digits of "123456" pass. It is static so that it is compiled
    // once.
    static const QRegularExpression numbered(
        QRegularExpression::anchoredPattern(QStringLiteral("#?\\d{2,5}")));
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty() || numbered.match(trimmed).hasMatch())
        return std::nullopt;
    return trimmed;
}

// The server's own city comes first, then the fallback, then the dash. A server whose city is
// "#104" with the fallback "Berlin" gives "Berlin".
QString ConnectionCard::_cityLabel(const std::optional<Server> &server,
                                   const std::optional<QString> &fallback) {
    if (server)
        if (const auto own = _usableCity(server->city))
            return *own;
    if (const auto other = _usableCity(fallback))
        return *other;
    return kDash;
}

// Takes the language as a flag, so it works without a widget to ask for the texts.
QString ConnectionCard::_busyLabel(const std::optional<SingboxProgress> &progress, bool persian) {
    const auto pick = [persian](const L10nText &text) {
        return QString::fromUtf16(persian ? text.fa : text.en);
    };
    if (!progress)
        return pick(home_texts::kStatusConnecting);
    // A fraction of 0.426 shows as 43. A download whose fraction is not known falls through to the
    // general preparing text at the end.
    if (progress->stage == QLatin1String("downloading") && progress->fraction)
        return pick(home_texts::kDownloadingEngine) + QString::number(qRound(*progress->fraction * 100)) +
               pick(home_texts::kPercent);
    if (progress->stage == QLatin1String("extracting"))
        return pick(home_texts::kExtractingEngine);
    return pick(home_texts::kPreparingEngine);
}

QString ConnectionCard::countryText() const {
    return _input.server ? BidiText::isolated(_input.server->country)
                         : AppLocalizations::of(this).pick(home_texts::kNoServer);
}

QString ConnectionCard::statusText() const {
    const AppLocalizations &texts = AppLocalizations::of(this);
    switch (_input.status) {
    case VpnStatus::connected:
        return texts.pick(home_texts::kProtected);
    case VpnStatus::connecting:
        return _busyLabel(_input.progress, texts.isPersian());
    // Any status other than connected or connecting reads as not secure.
    default:
        return texts.pick(home_texts::kNotSecure);
    }
}

QString ConnectionCard::cityText() const {
    return BidiText::isolated(_cityLabel(_input.server, _input.city));
}

QString ConnectionCard::ipText() const {
    return _input.publicIp.isEmpty() ? kDash : _input.publicIp;
}

QString ConnectionCard::buttonLabel() const {
    // The label already offers to disconnect while a connect is under way.
    const bool up = _input.status == VpnStatus::connected || _input.status == VpnStatus::connecting;
    return AppLocalizations::of(this).pick(up ? home_texts::kDisconnect : home_texts::kConnect);
}

QMenu *ConnectionCard::buildMenu() {
    const AppLocalizations &texts = AppLocalizations::of(this);
    // The card is the menu's parent, so a menu that is still there when the card goes is deleted
    // with it.
    auto *menu = new QMenu(this);
    QAction *locations = menu->addAction(texts.pick(home_texts::kLocations));
    // The data tags identify the entries independently of the language their texts are in.
    locations->setData(QStringLiteral("locations"));
    QObject::connect(locations, &QAction::triggered, this, [this] {
        if (_locations)
            _locations();
    });
    QAction *copy = menu->addAction(texts.pick(home_texts::kCopyIp));
    copy->setData(QStringLiteral("copy"));
    // Decided once, when the menu is built; a later input does not alter a menu already open.
    copy->setEnabled(!_input.publicIp.isEmpty() && _input.publicIp != kDash);
    QObject::connect(copy, &QAction::triggered, this, [this] { _copyIp(); });
    return menu;
}

void ConnectionCard::_copyIp() {
    // Checked again because the address can be lost between the opening of the menu and the click.
    // The address copied is the one known at the click.
    if (_input.publicIp.isEmpty() || _input.publicIp == kDash)
        return;
    QGuiApplication::clipboard()->setText(_input.publicIp);
}

void ConnectionCard::resizeEvent(QResizeEvent *) {
    const int centre = height() / 2;
    _flag->setGeometry(kPadding, centre - 17, _flag->sizeHint().width(), 34);
    // Placed before the pill, whose position is counted leftwards from the dots: in a card 900
    // wide the dots start at 846 and the pill at 846 - 10 - 150 = 686.
    _menuButton->setGeometry(width() - kPadding - 36, centre - 18, 36, 36);
    // The 2 extra pixels of height make room for the shadow and keep the pill itself in the
    // middle: in a card 84 high the widget starts at 20 and the drawn pill spans 22 to 62, centred
    // on 42.
    _button->setGeometry(_menuButton->x() - 10 - kButtonWidth, centre - kButtonHeight / 2, kButtonWidth,
                         kButtonHeight + 2);
}

void ConnectionCard::changeEvent(QEvent *event) {
    // The tooltip and accessible texts are stored in the widgets and have to be set anew, unlike
    // the painted texts, which are picked at each paint.
    if (event->type() == QEvent::LanguageChange)
        _apply();
    QWidget::changeEvent(event);
}

double ConnectionCard::_wantedNameWidth() const {
    const QString country = countryText();
    const QString status = statusText();
    const QFont countryFont = AppFonts::font(16, QFont::DemiBold);
    const QFont statusFont = AppFonts::font(12.5, QFont::Medium);
    // The status text is part of the comparison, so a changed download percentage leads to a new
    // measurement.
    if (!_nameMeasure || _nameMeasure->country != country || _nameMeasure->status != status ||
        _nameMeasure->countryFont != countryFont || _nameMeasure->statusFont != statusFont) {
        // Wide enough for the busy label with its percentage, leaving the fields most of the row.
        const double width = qMax(QFontMetricsF(countryFont).horizontalAdvance(country),
                                  QFontMetricsF(statusFont).horizontalAdvance(status)) +
                             8;
        _nameMeasure = NameMeasure{country, status, countryFont, statusFont, width};
    }
    return _nameMeasure->width;
}

void ConnectionCard::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The button's spinner repaints a small box of the card many times a second: away from the
    // border and the rounded corners the card is its plain surface, and the texts it does not
    // reach are not laid out again.
    const QRect dirty = event->rect();
    // Only a dirty area lying wholly inside the frame, 14 pixels in from each side, takes the
    // short way. Anything touching the edge draws the whole rounded card again.
    if (frame.adjusted(kCornerRadius, kCornerRadius, -kCornerRadius, -kCornerRadius).contains(dirty)) {
        painter.fillRect(dirty, palette.surface);
        // Under the button there is nothing but the surface: the texts and their rules end
        // before it.
        if (dirty.left() >= _button->x() - kGapBeforeButton)
            return;
    } else {
        painter.setPen(QPen(_input.status == VpnStatus::connected ? accentRed() : palette.outline, 1));
        painter.setBrush(palette.surface);
        painter.drawRoundedRect(frame, kCornerRadius, kCornerRadius);
    }
    // Draws one line of text, shortened with an ellipsis when the box is too narrow, and skips it
    // when the box lies outside the dirty area.
    const auto line = [&](const QRectF &box, const QString &text, const QFont &font, const QColor &colour) {
        if (!dirty.intersects(box.toAlignedRect()))
            return;
        painter.setFont(font);
        painter.setPen(colour);
        const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
        // Persian runs read right to left and still sit at the left edge.
        painter.setLayoutDirection(hasArabicScript(text) ? Qt::RightToLeft : Qt::LeftToRight);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute, shown);
    };

    // Name block, then three fields with flex 3, 3 and 2 between it and the button.
    const double left = _flag->geometry().right() + 14;
    const double right = _button->x() - kGapBeforeButton;
    // The name block gets the width it wants, but at least 150 pixels and at most 42 percent of
    // the room: with 600 pixels between flag and button it stops at 252.
    const double nameWidth = qBound(150.0, _wantedNameWidth(), (right - left) * 0.42);
    const double top = height() / 2.0 - 21;
    line(QRectF(left, top, nameWidth, 22), countryText(), AppFonts::font(16, QFont::DemiBold),
         palette.primaryText);
    const QColor statusColour = _input.status == VpnStatus::connected    ? palette.success
                                : _input.status == VpnStatus::connecting ? palette.warning
                                                                         : palette.mutedText;
    line(QRectF(left, top + 23, nameWidth, 20), statusText(), AppFonts::font(12.5, QFont::Medium),
         statusColour);

    struct Field {
        QString caption;
        QString value;
        bool mono;
        int flex;
    };
    const Field fields[] = {
        {texts.pick(home_texts::kYourIp), ipText(), true, 3},
        {texts.pick(home_texts::kProtocol), QStringLiteral("VLESS · Reality"), false, 3},
        {texts.pick(home_texts::kCity), cityText(), false, 2},
    };
    double x = left + nameWidth + 8;
    // The 8 is the sum of the flex values, 3 + 3 + 2, and has to change along with them. With 400
    // pixels left a unit is 50 and the fields are 150, 150 and 100 wide.
    const double unit = (right - x) / 8.0;
    for (const Field &field : fields) {
        const double width = unit * field.flex;
        // Set anew for each rule, since drawing a text leaves the painter with the text's colour.
        painter.setPen(QPen(withAlpha(palette.outline, 0.8), 1));
        painter.drawLine(QPointF(x, height() / 2.0 - 16), QPointF(x, height() / 2.0 + 16));
        // The texts keep 14 pixels from their own rule and 6 from the next one.
        const QRectF box(x + 14, top, width - 20, 42);
        line(QRectF(box.left(), box.top(), box.width(), 18), field.caption, AppFonts::font(11.5),
             palette.mutedText);
        line(QRectF(box.left(), box.top() + 20, box.width(), 22), field.value,
             field.mono ? AppFonts::mono(13.5, QFont::Medium) : AppFonts::font(14, QFont::Medium),
             palette.primaryText);
        x += width;
    }
}
