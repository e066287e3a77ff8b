/*
 * Builds and paints the small pieces of the split-tunnel editor: labels, text fields, tinted
 * boxes, cards, rows and chips. The cards, rows and chips get their text and state in the
 * constructor and have no setters for them, so a changed state is shown by building new ones.
 * Their painting runs on fixed pixel offsets from the edges, with text cut to the room left
 * between. Painted widgets call their colour functions on each paint, while labels and fields copy
 * colours once and must be given them again after a theme change. ChipWrap measures and positions
 * its chips with the same pass, so the height it reports matches the layout it produces.
 */
#include "features/settings/split_tunnel_widgets.h"

#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/accessibility_texts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/hover_animation.h"
#include "ui/widgets/text_block.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <QRegularExpressionValidator>
#include <cmath>

namespace {

// Draws one line cut with an ellipsis to the box width. The direction follows the script of the
// text, while AlignAbsolute keeps it at the left edge, since Qt would otherwise mirror AlignLeft
// for right-to-left text.
void elided(QPainter &p, const QRectF &box, const QString &text, const QFont &font, const QColor &colour) {
    p.setFont(font);
    p.setPen(colour);
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, static_cast<int>(box.width()));
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    option.setTextDirection(hasArabicScript(shown) ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(box, shown, option);
}

} // namespace

QLabel *splitTunnelLabel(const QString &text, double size, int weight, const ColourFn &colour, bool wrap) {
    // Created without a parent: the caller takes ownership, usually by adding it to a layout.
    auto *label = new QLabel(text);
    // Some of these texts come from outside (an error message, for one): never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppFonts::font(size, static_cast<QFont::Weight>(weight)));
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    label->setLayoutDirection(hasArabicScript(text) ? Qt::RightToLeft : Qt::LeftToRight);
    // The colour function is called once, here, and its result stays in the palette; a later theme
    // change does not reach this label by itself.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour());
    label->setPalette(pal);
    return label;
}

TintBox::TintBox(ColourFn fill, ColourFn border, QWidget *parent, double borderWidth)
    : QWidget(parent), _fill(std::move(fill)), _border(std::move(border)), _borderWidth(borderWidth) {}

void TintBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the outline is moved in by half its width; otherwise the
    // outer half would be clipped at the widget's edge. A width of 2 gives an inset of 1.
    const double half = _borderWidth / 2;
    p.setPen(QPen(_border(), _borderWidth));
    p.setBrush(_fill());
    p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 12, 12);
}

IconBadge::IconBadge(QString icon, ColourFn colour, int size, ColourFn square, QWidget *parent)
    : QWidget(parent), _icon(std::move(icon)), _colour(std::move(colour)), _square(std::move(square)) {
    setFixedSize(size, size);
}

void IconBadge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box(rect());
    // An empty function means no square, and it must be tested before the call because calling an
    // empty std::function throws.
    if (_square) {
        p.setPen(Qt::NoPen);
        p.setBrush(_square());
        p.drawRoundedRect(box, 8, 8);
        // With a square the icon shrinks in proportion to it: at size 36 the inset is 8.64 on each
        // side, leaving an icon of 18.72.
        const double inset = box.width() * 0.24;
        box = box.adjusted(inset, inset, -inset, -inset);
    }
    AppIcon::paint(p, box, _icon, _colour());
}

ModeCard::ModeCard(QString icon, QString title, QString subtitle, bool selected, QWidget *parent)
    : HoverRow(QAccessible::RadioButton, 140, parent), _icon(std::move(icon)), _title(std::move(title)),
      _subtitle(std::move(subtitle)), _selected(selected) {
    setMinimumHeight(76);
    setAccessibleDescription(_subtitle);
}

QAccessible::State ModeCard::accessibleState() const {
    QAccessible::State state;
    state.checkable = true;
    state.checked = _selected;
    return state;
}

void ModeCard::paintEvent(QPaintEvent *) {
    const AppPalette &pal = AppPalette::current();
    const QColor accent = accentRed();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The selected border is thicker, and the inset below follows it so both states fill the same
    // outer rectangle. Hovering changes the fill of an unselected card only.
    const double border = _selected ? 2 : 1;
    const QColor fill = _selected ? withAlpha(accent, 0.12)
                                  : blend(pal.surface, withAlpha(pal.primaryText, 0.06), hoverValue());
    p.setPen(QPen(_selected ? accent : pal.outline, border));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 12, 12);
    const double h = height();
    AppIcon::paint(p, QRectF(16, h / 2 - 12, 24, 24), _icon, _selected ? accent : pal.secondaryText);
    // Text starts 12 pixels after the icon, which ends at 40, and stops before the radio circle
    // drawn around width - 24. On a card 260 wide it runs from 52 to 216, so longer texts are
    // elided at 164 pixels.
    const double textLeft = 52, textRight = width() - 44;
    elided(p, QRectF(textLeft, h / 2 - 20, textRight - textLeft, 20), _title,
           AppFonts::font(13.5, QFont::Bold), pal.primaryText);
    elided(p, QRectF(textLeft, h / 2 + 1, textRight - textLeft, 18), _subtitle, AppFonts::font(12),
           pal.secondaryText);
    const QPointF centre(width() - 24, h / 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(_selected ? accent : pal.mutedText, 2));
    p.drawEllipse(centre, 8, 8);
    if (_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(centre, 4.5, 4.5);
    }
}

AppRow::AppRow(WindowsAppEntry entry, bool selected, ColourFn modeColour, bool busy, QString runningLabel,
               QWidget *parent)
    : HoverRow(QAccessible::CheckBox, 120, parent), _entry(std::move(entry)), _selected(selected),
      _modeColour(std::move(modeColour)), _busy(busy), _runningLabel(std::move(runningLabel)) {
    setFixedHeight(56);
}

// The badge is only painted, so its label is added to the spoken name here.
QString AppRow::accessibleText() const {
    return showsRunningBadge() && !_runningLabel.isEmpty()
               ? _entry.name + QStringLiteral(", ") + _runningLabel
               : _entry.name;
}

QAccessible::State AppRow::accessibleState() const {
    QAccessible::State state;
    state.checkable = true;
    state.checked = _selected;
    state.busy = _busy;
    return state;
}

void AppRow::paintEvent(QPaintEvent *) {
    const AppPalette &pal = AppPalette::current();
    const QColor mode = _modeColour();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = _selected ? withAlpha(mode, 0.10)
                                  : blend(pal.surface, withAlpha(pal.primaryText, 0.06), hoverValue());
    p.setPen(QPen(_selected ? withAlpha(mode, 0.45) : pal.outline, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    const bool running = _entry.source == WindowsAppSource::running;
    const QColor badge = running ? pal.success : pal.mutedText;
    const QRectF square(12, 12, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(badge, 0.14));
    p.drawRoundedRect(square, 8, 8);
    AppIcon::paint(p, square.adjusted(7, 7, -7, -7),
                   running ? QStringLiteral("play") : QStringLiteral("monitor"), badge);

    const double left = 56, right = width() - 44;
    const QFont nameFont = AppFonts::font(13, QFont::Bold);
    const QFont pillFont = AppFonts::font(10, QFont::Bold);
    double pillWidth = 0;
    if (running)
        pillWidth = QFontMetricsF(pillFont).horizontalAdvance(_runningLabel) + 14;
    // The pill's width and its gap of 8 are reserved before the name is measured, so a long name
    // is elided and never pushes the pill under the trailing mark. In a row 400 wide with a pill
    // of 54, the name gets at most 300 - 62 = 238. The floor of 20 keeps the width positive in a
    // very narrow row.
    const double nameMax = std::max(20.0, right - left - (running ? pillWidth + 8 : 0));
    // The 2 extra pixels matter because elided() truncates the width to an int: a name 100.6 wide
    // would otherwise get 100 and lose its end. A short name takes only its own width, so the pill
    // follows right after it.
    const double nameWidth = std::min(nameMax, QFontMetricsF(nameFont).horizontalAdvance(_entry.name) + 2);
    elided(p, QRectF(left, 9, nameWidth, 20), _entry.name, nameFont, pal.primaryText);
    if (running) {
        const QRectF pill(left + nameWidth + 8, 11, pillWidth, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(pal.success, 0.16));
        p.drawRoundedRect(pill, 8, 8);
        p.setFont(pillFont);
        p.setPen(pal.success);
        p.drawText(pill, Qt::AlignCenter, _runningLabel);
    }
    elided(p, QRectF(left, 29, right - left, 18), _entry.processName, AppFonts::font(11.5),
           pal.secondaryText);
    const QRectF trailing(width() - 34, height() / 2.0 - 11, 22, 22);
    if (_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(mode);
        p.drawEllipse(trailing);
        AppIcon::paint(p, trailing.adjusted(4, 4, -4, -4), QStringLiteral("check"), QColor(Qt::white));
    } else {
        AppIcon::paint(p, trailing, QStringLiteral("plus-circle-outline"), pal.mutedText);
    }
}

HostChip::HostChip(QString text, bool deletable, ColourFn colour, QWidget *parent)
    : HoverRow(QAccessible::Button, 0, parent, deletable), _text(std::move(text)), _deletable(deletable),
      _colour(std::move(colour)) {
    // sizeHint() reads the text and the delete flag, so this has to come after both are
    // initialised.
    setFixedSize(sizeHint());
}

QString HostChip::accessibleText() const {
    return _deletable ? AppLocalizations::of(this).pick(accessibility_texts::kRemoveRule).arg(_text) : _text;
}

QSize HostChip::sizeHint() const {
    // Rounded up so the last glyph is not cut. With a cross, a text of 100 gives a chip of 146:
    // the text ends at 112 and the cross starts at 120. The offsets in crossRect() and
    // paintEvent() depend on these margins and must change together with them.
    const int text = static_cast<int>(std::ceil(QFontMetricsF(AppFonts::mono(12)).horizontalAdvance(_text)));
    return {text + (_deletable ? 46 : 26), 30};
}

QRect HostChip::crossRect() const {
    return _deletable ? QRect(width() - 26, 7, 16, 16) : QRect();
}

void HostChip::paintEvent(QPaintEvent *) {
    const AppPalette &pal = AppPalette::current();
    const QColor colour = _colour();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(colour, 0.45), 1));
    p.setBrush(withAlpha(colour, 0.10));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
    p.setFont(AppFonts::mono(12));
    p.setPen(pal.primaryText);
    p.drawText(QRectF(12, 0, width() - (_deletable ? 36 : 20), height()), Qt::AlignVCenter | Qt::AlignLeft,
               _text);
    if (_deletable)
        AppIcon::paint(p, crossRect(), QStringLiteral("close"), pal.secondaryText);
}

// The height depends on the width, and the size policy has to say so for a parent layout to ask
// heightForWidth().
ChipWrap::ChipWrap(QWidget *parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The list keeps plain pointers, so a chip must not be deleted while the wrap is still in use. The
// chip gets its position in the next resizeEvent(), not here; updateGeometry() only tells the
// parent layout that the size needs have changed.
void ChipWrap::addChip(QWidget *chip) {
    chip->setParent(this);
    _chips.append(chip);
    updateGeometry();
}

int ChipWrap::heightForWidth(int width) const {
    return _place(width, false);
}

void ChipWrap::resizeEvent(QResizeEvent *) {
    _place(width(), true);
}

// Walks the chips in order and returns the total height; with move false it only measures. At
// width 200, chips 100, 80 and 60 wide and 30 high put two on the first line, since 108 + 80 fits,
// and the third on the next, since 196 + 60 does not: the height is 30 + 8 + 30 = 68.
int ChipWrap::_place(int width, bool move) const {
    constexpr int gap = 8;
    int x = 0, y = 0, line = 0;
    for (QWidget *chip : _chips) {
        const QSize size = chip->sizeHint();
        // The x > 0 test lets a chip wider than the whole line stay at its start instead of
        // leaving an empty line above it.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += line + gap;
            line = 0;
        }
        if (move)
            chip->setGeometry(x, y, size.width(), size.height());
        x += size.width() + gap;
        line = std::max(line, size.height());
    }
    return _chips.isEmpty() ? 0 : y + line;
}

QLineEdit *splitTunnelField() {
    auto *field = new QLineEdit;
    // setValidator() does not take ownership, so the field is made the validator's parent. The
    // pattern also matches empty text, so pressing Return in an empty field still emits
    // returnPressed.
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^\\r\\n]*")), field));
    field->setFixedHeight(38);
    field->setFont(AppFonts::font(13));
    return field;
}

void styleSplitTunnelField(QLineEdit *field, int leadingRoom) {
    const AppPalette &p = AppPalette::current();
    // Backgrounds and borders keep their alpha through HexArgb. The first arg() call fills %1 to
    // %4 together and leaves %5 for the padding, where a leadingRoom of 24 gives 36px. The colours
    // become fixed text in the style sheet, so call this again when the theme changes.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                        "border-radius: 10px; padding: 0 12px 0 %5px; }"
                                        "QLineEdit:disabled { color: %4; }")
                             .arg(p.windowBackground.name(QColor::HexArgb), p.primaryText.name(),
                                  p.outline.name(QColor::HexArgb), p.mutedText.name())
                             .arg(12 + leadingRoom));
}
