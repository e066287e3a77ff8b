/*
 * Paints and drives the settings panel's cards, rows, chip selector, accent swatches and legal
 * links. A SettingsCard stacks rows, and a RowLead gives a row its icon and texts, next to a
 * switch, a trailing text or another control. The chips, swatches and links get their geometry
 * from one rectangle method each, which painting, mouse handling and accessibility share, so what
 * is seen is also what is hit. A tap on them, or a press by assistive technology, only emits a
 * signal; the shown choice changes when the owner calls setChips() or setCurrent(). Palette
 * colours are looked up during painting rather than stored, so a repaint picks up a changed
 * palette.
 */
#include "features/settings/settings_widgets.h"

#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/hover_animation.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/text_block.h"
#include "ui/widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The left and right inset shared by row contents, card dividers and the legal links; changing it
// in one place keeps them in line.
constexpr int kRowPadding = 16;
constexpr int kIconBox = 32;

// RowLead measures and paints its title with this one font, so the height it asks for fits what it
// draws.
QFont titleFont() {
    return AppFonts::font(14, QFont::Medium);
}

// Built anew for measuring and for painting. Both must go through here, or the wrapped text would
// no longer match the height reserved for it.
TextBlock descriptionBlock(const QString &text) {
    return TextBlock{text, AppFonts::font(12), 3, hasArabicScript(text), false, leading(1.4)};
}

} // namespace

QString accentLabel(const AppLocalizations &l, AppAccent accent) {
    switch (accent) {
    case AppAccent::ruby:
        return l.accentRuby();
    case AppAccent::ocean:
        return l.accentOcean();
    case AppAccent::violet:
        return l.accentViolet();
    case AppAccent::emerald:
        return l.accentEmerald();
    case AppAccent::amber:
        return l.accentAmber();
    }
    // Reached only by a value outside the listed enumerators; it falls back to ruby, as
    // swatchColour() does, so name and colour still agree.
    return l.accentRuby();
}

SectionLabel::SectionLabel(QString text, QWidget *parent) : QWidget(parent), _text(std::move(text)) {
    setFixedHeight(30);
}

void SectionLabel::setText(QString text) {
    _text = std::move(text);
    update();
}

void SectionLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(AppFonts::font(11.5, QFont::DemiBold, 1.1));
    painter.setPen(AppPalette::current().mutedText);
    // AlignAbsolute keeps the label at the left edge in right-to-left layouts too, where Qt would
    // otherwise mirror AlignLeft.
    painter.drawText(rect().adjusted(4, 0, 0, -6), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignBottom,
                     _text.toUpper());
}

SettingsCard::SettingsCard(QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The 1 px of spacing is the gap paintEvent() draws the dividers in; without it the rows would
    // cover part of the lines.
    column->setSpacing(1);
}

void SettingsCard::addRow(QWidget *row) {
    // The cast relies on the constructor having installed a QVBoxLayout. Adding the row also makes
    // it a direct child of the card, which is how paintEvent() finds it.
    static_cast<QVBoxLayout *>(layout())->addWidget(row);
}

void SettingsCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    QPainterPath card;
    // The half-pixel inset centres the 1 px outline on whole pixels, so it stays sharp and inside
    // the widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(card, AppColors::isDark() ? QColor::fromRgba(argb(0xFF1C1C20)) : palette.surface);
    painter.setPen(QPen(palette.outline, 1));
    painter.drawPath(card);
    // Dividers between rows.
    const QList<QWidget *> rows = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *row : rows) {
        // The topmost visible row has nothing above it to be divided from. Hidden rows take no
        // space in the layout, so they get no line either.
        if (!row->isVisible() || row->geometry().top() <= 1)
            continue;
        // Half a pixel above the row is the middle of the spacing: with a first row 60 px high,
        // the second starts at 61 and the line runs at 60.5, through pixel row 60.
        const double y = row->geometry().top() - 0.5;
        painter.drawLine(QPointF(kRowPadding, y), QPointF(width() - kRowPadding, y));
    }
}

RowLead::RowLead(QString icon, QString title, QString description, QWidget *parent)
    : QWidget(parent), _icon(std::move(icon)), _title(std::move(title)),
      _description(std::move(description)) {
    // Mouse events pass through to the row underneath, so hovering or clicking on the icon or
    // title counts for the whole row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RowLead::setTexts(QString title, QString description) {
    _title = std::move(title);
    _description = std::move(description);
    // A new description may wrap to another number of lines. The layout has to ask for the height
    // again, as update() alone would repaint at the old size.
    updateGeometry();
    update();
}

// The text gets the width left after the icon box and a 12 px gap: 260 - 32 - 12 = 216. A 20 px
// title over a 34 px description needs 20 + 3 + 34 = 57 px; a title alone is raised to the 32 px
// of the icon box. Rounding up keeps a fractional last line from being cut.
int RowLead::heightForWidth(int width) const {
    const double textWidth = width - kIconBox - 12;
    double h = QFontMetricsF(titleFont()).height();
    if (!_description.isEmpty())
        h += 3 + descriptionBlock(_description).height(textWidth);
    return std::max(kIconBox, static_cast<int>(std::ceil(h)));
}

QSize RowLead::sizeHint() const {
    return {260, heightForWidth(260)};
}

void RowLead::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    const QRectF iconBox(0, 0, kIconBox, kIconBox);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accentSoft());
    painter.drawRoundedRect(iconBox, 9, 9);
    AppIcon::paint(painter, iconBox.adjusted(7, 7, -7, -7), _icon, accentRed());
    const double left = kIconBox + 12;
    const QFontMetricsF title(titleFont());
    // A lone title is centred on the height; with a description it moves to the top to leave room
    // below.
    const double titleTop = _description.isEmpty() ? (height() - title.height()) / 2 : 0;
    painter.setFont(titleFont());
    painter.setPen(palette.primaryText);
    // The title's script decides its reading direction, while the absolute alignment below still
    // keeps it next to the icon.
    painter.setLayoutDirection(hasArabicScript(_title) ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(QRectF(left, titleTop, width() - left, title.height()),
                     Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter, _title);
    // The 3 px gap and the text width must stay equal to those in heightForWidth(), or the
    // description would outgrow the row.
    if (!_description.isEmpty())
        descriptionBlock(_description)
            .paint(painter, QRectF(left, title.height() + 3, width() - left, 200), palette.mutedText);
}

ToggleRow::ToggleRow(QString icon, QString title, QString description, QWidget *parent)
    : QWidget(parent), _lead(new RowLead(std::move(icon), std::move(title), std::move(description), this)),
      _toggle(new ToggleSwitch(this)), _spinner(new Spinner([] { return accentRed(); }, 2.5, this)) {
    // The switch has no text of its own, so its accessible name is read from the lead when asked
    // for, which keeps it right after setTexts().
    _toggle->setNameFrom([lead = _lead] { return lead->title(); });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kRowPadding, 14, kRowPadding, 14);
    row->setSpacing(12);
    row->addWidget(_lead, 1, Qt::AlignTop);
    row->addWidget(_toggle, 0, Qt::AlignTop);
    // The spinner shares the layout with the lead and the switch. setLoading() hides those two,
    // and hidden items take no space, so the spinner is then centred in the whole row.
    row->addWidget(_spinner, 1, Qt::AlignCenter);
    _spinner->setFixedSize(20, 20);
    _spinner->hide();
}

void ToggleRow::setLoading(bool loading) {
    _loading = loading;
    _lead->setVisible(!loading);
    _toggle->setVisible(!loading);
    _spinner->setVisible(loading);
}

ActionRow::ActionRow(QString icon, QString title, QString trailing, std::function<void()> action,
                     QWidget *parent)
    : HoverRow(QAccessible::Button, 120, parent),
      _lead(new RowLead(std::move(icon), std::move(title), QString(), this)), _trailing(std::move(trailing)),
      _action(std::move(action)), _spinner(new Spinner([] { return accentRed(); }, 2, this)) {
    setFixedHeight(56);
    // The action is set only here, so the cursor can be chosen once: a row without an action keeps
    // the plain arrow.
    setCursor(_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _spinner->setFixedSize(16, 16);
    _spinner->hide();
    // The action is called unchecked, and an empty std::function throws. This relies on clicked
    // not being emitted while acceptsTaps() is false, which it is for a row without an action or a
    // busy one.
    connect(this, &HoverRow::clicked, this, [this] { _action(); });
}

// Shows the work in progress at the row's end and switches the hover highlight off. The repaint is
// needed because paintEvent() reserves another trailing width when busy and also places the
// spinner.
void ActionRow::setBusy(bool busy) {
    _busy = busy;
    _spinner->setVisible(busy);
    setHoverEnabled(!busy);
    update();
    accessibleChanged();
}

// Joins both visible texts for assistive technology: a title "About" with trailing "v2" reads
// "About: v2".
QString ActionRow::accessibleText() const {
    return _trailing.isEmpty() ? _lead->title() : _lead->title() + QStringLiteral(": ") + _trailing;
}

QAccessible::State ActionRow::accessibleState() const {
    QAccessible::State state;
    state.busy = _busy;
    state.disabled = !_action;
    return state;
}

void ActionRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    if (hoverValue() > 0) {
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(4, 3, -4, -3), 10, 10);
        // The highlight fades by scaling its own alpha: a soft accent of alpha 0.2 at hover value
        // 0.5 is drawn with 0.1.
        painter.fillPath(box, withAlpha(accentSoft(), accentSoft().alphaF() * hoverValue()));
    }
    // Busy wins over a trailing text, and the chevron is the fallback; the drawing branches below
    // must test in the same order to match this width.
    const int trailingWidth =
        _busy ? 24
              : (_trailing.isEmpty() ? 20
                                     : QFontMetrics(AppFonts::mono(12.5)).horizontalAdvance(_trailing) + 4);
    // No layout manages this row, so the lead is placed here, once the trailing width is known. In
    // a 400 px row with a chevron it spans 16 to 356, then come 8 px of gap and the end area from
    // 364 to 384. Setting an unchanged geometry does nothing, so this does not cause endless
    // repaints.
    _lead->setGeometry(kRowPadding, (height() - kIconBox) / 2, width() - 2 * kRowPadding - trailingWidth - 8,
                       kIconBox);
    const QRectF end(width() - kRowPadding - trailingWidth, 0, trailingWidth, height());
    if (_busy) {
        // The spinner is 16 px square, so 8 px back from the centre on both axes centres it.
        _spinner->move(static_cast<int>(end.center().x() - 8), height() / 2 - 8);
    } else if (!_trailing.isEmpty()) {
        painter.setFont(AppFonts::mono(12.5));
        painter.setPen(palette.mutedText);
        painter.drawText(end, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, _trailing);
    } else {
        AppIcon::paint(painter, QRectF(end.right() - 18, height() / 2.0 - 9, 18, 18),
                       QStringLiteral("chevron-right"), palette.mutedText);
    }
}

Segmented::Segmented(QWidget *parent)
    : QWidget(parent), AccessibleControl(this, QAccessible::Grouping), _glide(new QVariantAnimation(this)) {
    setCursor(Qt::PointingHandCursor);
    _glide->setObjectName(QStringLiteral("segmented-glide"));
    _glide->setDuration(150);
    _glide->setStartValue(0.0);
    _glide->setEndValue(1.0);
    // The animation only supplies progress from 0 to 1; each step repaints, and _amount() turns
    // the progress into each chip's look.
    connect(_glide, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// Interpolates from the look saved in _from to the target. Going from chip 0 to chip 2 at progress
// 0.25 gives chip 0 an amount of 0.75, chip 2 gets 0.25 and chip 1 stays at 0. A stopped glide
// counts as finished, and a chip without a saved value sits at its target.
double Segmented::_amount(int index) const {
    const double target = index == _selected ? 1.0 : 0.0;
    if (_glide->state() == QAbstractAnimation::Stopped)
        return target;
    const double t = _glide->currentValue().toDouble();
    const double from = _from.value(index, target);
    return from + (target - from) * t;
}

void Segmented::setChips(QStringList labels, int selected) {
    // A new choice glides from how every chip looks at this moment; the first one is taken as is.
    if (_shown && selected != _selected && labels.size() == _labels.size()) {
        // The amounts have to be read before _selected changes and the glide restarts, as
        // _amount() depends on both. A chip caught at 0.6 then continues from 0.6 instead of
        // jumping. The saved list is by index, so a changed number of chips starts no glide.
        QList<double> from;
        for (int i = 0; i < _labels.size(); ++i)
            from.append(_amount(i));
        _from = std::move(from);
        _selected = selected;
        // start() has no effect on a running animation; stopping first makes it begin again from
        // 0.
        _glide->stop();
        _glide->start();
    }
    _shown = true;
    _labels = std::move(labels);
    _selected = selected;
    // The size depends on the label widths, so it can be fixed only after the new labels are
    // stored.
    setFixedSize(sizeHint());
    update();
    setCurrentItem(selected);
    accessibleChanged();
}

QList<AccessibleItem> Segmented::accessibleItems() const {
    QList<AccessibleItem> items;
    for (int i = 0; i < _labels.size(); ++i) {
        // The position in this list is the index that accessiblePressItem() and chosen() use, so
        // it must follow the order of the labels.
        AccessibleItem item{QAccessible::RadioButton, _labels[i], {}, chipRect(i)};
        item.state.checkable = true;
        item.state.checked = i == _selected;
        items.append(item);
    }
    return items;
}

bool Segmented::accessiblePressItem(int index) {
    if (index < 0 || index >= _labels.size())
        return false;
    // Only reports the wish; _selected stays as it is until the owner answers with setChips(). The
    // mouse path does the same.
    emit chosen(index);
    return true;
}

// A chip is its label plus 28 px, at least 64, and the frame adds 3 px on each side: labels of 30
// and 50 px give 6 + 64 + 78 = 148. Measuring in one fixed weight keeps the chips from changing
// width when the selected label turns bold.
QSize Segmented::sizeHint() const {
    const QFontMetrics metrics(AppFonts::font(12.5, QFont::DemiBold));
    int width = 6;
    for (const QString &label : _labels)
        width += std::max(64, metrics.horizontalAdvance(label) + 28);
    return {width, 34};
}

// Repeats the width rule of sizeHint(), which has to change along with it. With labels of 30 and
// 50 px the second chip starts at 3 + 64 = 67 and ends 3 px before the frame's edge. An unknown
// index gives an empty rectangle, which contains no point.
QRect Segmented::chipRect(int index) const {
    const QFontMetrics metrics(AppFonts::font(12.5, QFont::DemiBold));
    int x = 3;
    for (int i = 0; i < _labels.size(); ++i) {
        const int w = std::max(64, metrics.horizontalAdvance(_labels[i]) + 28);
        if (i == index)
            return {x, 3, w, height() - 6};
        x += w;
    }
    return {};
}

void Segmented::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(frame, AppColors::isDark() ? QColor::fromRgba(argb(0xFF121215))
                                                : QColor::fromRgba(argb(0xFFE9ECF1)));
    painter.setPen(QPen(palette.outline, 1));
    painter.drawPath(frame);
    for (int i = 0; i < _labels.size(); ++i) {
        const QRectF chip = chipRect(i);
        const double on = _amount(i);
        if (on > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(accentRed(), accentRed().alphaF() * on));
            painter.drawRoundedRect(chip, 8, 8);
        }
        // A font weight cannot fade like the colours do, so it switches halfway through the glide.
        painter.setFont(AppFonts::font(12.5, on >= 0.5 ? QFont::Bold : QFont::Medium));
        painter.setPen(blend(palette.secondaryText, QColor(Qt::white), on));
        painter.drawText(chip, Qt::AlignCenter, _labels[i]);
    }
}

// A release on the 3 px border hits no chip and is ignored; one on the chip already selected still
// emits chosen().
void Segmented::mouseReleaseEvent(QMouseEvent *event) {
    for (int i = 0; i < _labels.size(); ++i) {
        if (chipRect(i).contains(event->position().toPoint())) {
            emit chosen(i);
            return;
        }
    }
}

AccentPicker::AccentPicker(QWidget *parent)
    : QWidget(parent), AccessibleControl(this, QAccessible::Grouping) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
}

// The swatches show fixed colours, whichever accent is current, so that each choice can be told
// from the others.
QColor AccentPicker::swatchColour(AppAccent accent) {
    switch (accent) {
    case AppAccent::ruby:
        return QColor::fromRgba(argb(0xFFE23A3F));
    case AppAccent::ocean:
        return QColor::fromRgba(argb(0xFF3B82F6));
    case AppAccent::violet:
        return QColor::fromRgba(argb(0xFF9B6CFF));
    case AppAccent::emerald:
        return QColor::fromRgba(argb(0xFF20B981));
    case AppAccent::amber:
        return QColor::fromRgba(argb(0xFFF0A030));
    }
    return QColor::fromRgba(argb(0xFFE23A3F));
}

void AccentPicker::setCurrent(AppAccent accent) {
    _current = accent;
    update();
    // The enum value doubles as the item's index. That holds only while kAllAccents lists the
    // accents in the order of their values, starting at 0; accessiblePressItem() depends on the
    // same match.
    setCurrentItem(static_cast<int>(accent));
    accessibleChanged();
}

QList<AccessibleItem> AccentPicker::accessibleItems() const {
    QList<AccessibleItem> items;
    for (const AppAccent accent : kAllAccents) {
        AccessibleItem item{QAccessible::RadioButton,
                            accentLabel(AppLocalizations::of(this), accent),
                            {},
                            swatchRect(accent)};
        item.state.checkable = true;
        item.state.checked = accent == _current;
        items.append(item);
    }
    return items;
}

bool AccentPicker::accessiblePressItem(int index) {
    for (const AppAccent accent : kAllAccents)
        if (static_cast<int>(accent) == index) {
            emit chosen(accent);
            return true;
        }
    return false;
}

// Swatches are 30 px wide with 10 px between them, hence steps of 40: the value 4 starts at 160
// and ends at 190, the full width from sizeHint(). An accent with a higher value would need a
// wider hint.
QRect AccentPicker::swatchRect(AppAccent accent) const {
    return {static_cast<int>(accent) * 40, 0, 30, 30};
}

void AccentPicker::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    for (const AppAccent accent : kAllAccents) {
        const QRectF box = swatchRect(accent);
        const bool on = accent == _current;
        painter.setPen(QPen(on ? palette.primaryText : palette.outline, on ? 2.2 : 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box.adjusted(1, 1, -1, -1));
        painter.setPen(Qt::NoPen);
        painter.setBrush(swatchColour(accent));
        // The dot is inset further than the ring, so a gap stays between them even when the
        // current accent's ring is drawn at 2.2 px.
        painter.drawEllipse(box.adjusted(5, 5, -5, -5));
        if (on)
            AppIcon::paint(painter, box.adjusted(8, 8, -8, -8), QStringLiteral("check"), Qt::white);
    }
}

void AccentPicker::mouseReleaseEvent(QMouseEvent *event) {
    for (const AppAccent accent : kAllAccents) {
        // The whole 30 px square reacts, corners included, while a release in the gap between two
        // swatches does nothing.
        if (swatchRect(accent).contains(event->position().toPoint())) {
            emit chosen(accent);
            return;
        }
    }
}

// Gives each swatch its own tooltip with the accent's name. Passing the swatch's rectangle lets Qt
// hide the tip once the pointer leaves it, and a request over a gap hides it explicitly. Other
// events must reach QWidget::event(), or painting and mouse handling would stop.
bool AccentPicker::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        for (const AppAccent accent : kAllAccents) {
            if (swatchRect(accent).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), accentLabel(AppLocalizations::of(this), accent), this,
                                   swatchRect(accent));
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// The returned row has no parent yet, so the caller must place it, for example with
// SettingsCard::addRow(). It takes over the lead and the control, which then live and die
// together; the name callback holds a plain pointer to the lead. A control that is not an
// AccessibleControl simply gets no name.
QWidget *controlRow(RowLead *lead, QWidget *control) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(kRowPadding, 12, kRowPadding, 12);
    layout->setSpacing(12);
    lead->setParent(row);
    control->setParent(row);
    if (AccessibleControl *accessible = AccessibleControl::of(control))
        accessible->setNameFrom([lead] { return lead->title(); });
    layout->addWidget(lead, 1, Qt::AlignVCenter);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

LegalLinks::LegalLinks(QWidget *parent) : QWidget(parent), AccessibleControl(this, QAccessible::Grouping) {
    setFixedHeight(44);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change on a plain hover.
    setMouseTracking(true);
}

// Both link rectangles are computed from the texts on each call, so new texts need no further
// bookkeeping.
void LegalLinks::setTexts(QString privacy, QString terms) {
    _privacy = std::move(privacy);
    _terms = std::move(terms);
    update();
    accessibleChanged();
}

QList<AccessibleItem> LegalLinks::accessibleItems() const {
    // Privacy is item 0 and terms is item 1; accessiblePressItem() relies on this order.
    return {{QAccessible::Link, _privacy, {}, privacyRect()}, {QAccessible::Link, _terms, {}, termsRect()}};
}

bool LegalLinks::accessiblePressItem(int index) {
    if (index == 0)
        emit opened(QStringLiteral("privacy"));
    else if (index == 1)
        emit opened(QStringLiteral("terms"));
    return index == 0 || index == 1;
}

// The rectangle spans the full height of the widget, so a link can be hit above and below its text
// as well.
QRect LegalLinks::privacyRect() const {
    const QFontMetrics metrics(AppFonts::font(12.5));
    return {kRowPadding, 0, metrics.horizontalAdvance(_privacy), height()};
}

QRect LegalLinks::termsRect() const {
    const QFontMetrics metrics(AppFonts::font(12.5));
    // QRect::right() is the last pixel inside, hence the + 1. A privacy text of 100 px covers 16
    // to 115, so with a 20 px separator the terms start at 116 + 20 = 136.
    const int x = privacyRect().right() + 1 + metrics.horizontalAdvance(QStringLiteral("  ·  "));
    return {x, 0, metrics.horizontalAdvance(_terms), height()};
}

void LegalLinks::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QFont font = AppFonts::font(12.5);
    const AppPalette &palette = AppPalette::current();
    painter.setPen(palette.secondaryText);
    painter.setFont(font);
    painter.drawText(
        QRect(privacyRect().right() + 1, 0, termsRect().left() - privacyRect().right() - 1, height()),
        Qt::AlignCenter, QStringLiteral("·"));
    // Underlining is switched on only after the dot is drawn, so the separator stays plain.
    font.setUnderline(true);
    painter.setFont(font);
    painter.drawText(privacyRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute, _privacy);
    painter.drawText(termsRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute, _terms);
}

void LegalLinks::mouseMoveEvent(QMouseEvent *event) {
    const QPoint p = event->position().toPoint();
    setCursor(privacyRect().contains(p) || termsRect().contains(p) ? Qt::PointingHandCursor
                                                                   : Qt::ArrowCursor);
}

// Emits the same path strings as accessiblePressItem(), so the receiver need not know how a link
// was opened; a release outside both links is ignored.
void LegalLinks::mouseReleaseEvent(QMouseEvent *event) {
    const QPoint p = event->position().toPoint();
    if (privacyRect().contains(p))
        emit opened(QStringLiteral("privacy"));
    else if (termsRect().contains(p))
        emit opened(QStringLiteral("terms"));
}
