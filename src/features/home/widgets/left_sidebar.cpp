/*
 * Draws the navigation column and turns taps into callbacks. A tap changes nothing here: the owner
 * answers with a new SidebarInput, and setInput passes it on. Construction, a new input, a new
 * clock and a language change all end in _refresh, which writes the input into the rows, remembers
 * what the plan box reads, places the children and repaints. The painted pieces keep no data, as
 * their paint and name functions read _input, _clock and the texts when called. planSummary feeds
 * the plan box's text, its height and its spoken name, so these agree.
 */
#include "features/home/widgets/left_sidebar.h"

#include "core/common/bidi_text.h"
#include "features/account/account_summary.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/home_texts.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/hover_animation.h"
#include "ui/widgets/hover_row.h"
#include "ui/widgets/state_fade.h"
#include "ui/widgets/text_block.h"
#include "ui/widgets/zelmo_logo.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr int kMargin = 12;
const QColor kGold(0xE0, 0xB0, 0x3A);

// A painted, tappable piece of the column: the user row, the plan box and Log out. With a tap it
// is a button; without one, text.
class PaintedPiece : public HoverRow {
public:
    using Painter = std::function<void(QPainter &, const QWidget *, double hover)>;
    // The base class is told whether there is a tap while the function is still whole; it is moved
    // away later, in the body. With an empty function nothing is connected.
    PaintedPiece(QWidget *parent, Painter paint, std::function<void()> tap, int hoverMs)
        : HoverRow(QAccessible::Button, hoverMs, parent, bool(tap)), _paint(std::move(paint)) {
        if (tap)
            connect(this, &HoverRow::clicked, this, std::move(tap));
    }

protected:
    // The hover amount is read at paint time and handed to the paint function, so the function can
    // blend its colours without knowing about the animation.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        _paint(painter, this, hoverValue());
    }

private:
    Painter _paint;
};

// Built from the current palette at each call instead of being kept, so a change of theme reaches
// the next paint.
QColor hoverBackground() {
    return withAlpha(AppPalette::current().primaryText, 0.06);
}

// Draws one line, centred vertically and cut with an ellipsis at the box's width. AlignAbsolute
// matters: under a right-to-left layout direction Qt would otherwise mirror AlignLeft and push
// Persian text to the right edge.
void drawLine(QPainter &painter, const QRectF &box, const QString &text, const QFont &font,
              const QColor &colour, Qt::Alignment align = Qt::AlignLeft) {
    painter.setFont(font);
    painter.setPen(colour);
    // Persian runs read right to left and still sit where the column puts them.
    painter.setLayoutDirection(hasArabicScript(text) ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(box, align | Qt::AlignVCenter | Qt::AlignAbsolute,
                     QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()));
}

} // namespace

SidebarRow::SidebarRow(QString icon, QWidget *parent)
    : HoverRow(QAccessible::PageTab, 150, parent), _icon(std::move(icon)),
      _selectedFade(new StateFade(this, 150, QStringLiteral("sidebar-row-selection-fade"))) {
    _knob = new QVariantAnimation(this);
    _knob->setDuration(200);
    // Equal start and end values give the knob a valid position, 0, before the first setState.
    _knob->setStartValue(0.0);
    _knob->setEndValue(0.0);
    connect(_knob, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// The switch has three cases. A changed value glides, a first value jumps into place, and an
// unchanged value leaves the knob alone, so a glide under way is not cut short by a refresh.
void SidebarRow::setState(QString label, bool selected, std::optional<bool> toggle) {
    if (toggle && _toggle && *toggle != *_toggle) {
        _knob->stop();
        // The glide starts from where the knob is now, not from the far end. Switched back while
        // at 0.6, it travels from 0.6 to 0 without a jump.
        _knob->setStartValue(_knob->currentValue().toDouble());
        _knob->setEndValue(*toggle ? 1.0 : 0.0);
        _knob->start();
    } else if (toggle && !_toggle) {
        // With the same value at both ends, start followed by stop puts the knob at its place
        // without any visible movement, so a row that opens with the switch on shows it on at
        // once.
        _knob->setStartValue(*toggle ? 1.0 : 0.0);
        _knob->setEndValue(*toggle ? 1.0 : 0.0);
        _knob->start();
        _knob->stop();
    }
    _label = std::move(label);
    _selected = selected;
    _selectedFade->setOn(selected);
    // Stored after the comparison above, which needs the old value.
    _toggle = toggle;
    setAccessibleRole(toggle ? QAccessible::CheckBox : QAccessible::PageTab);
    update();
    // Comes last, so that assistive technology asking again finds the new label, state and role.
    accessibleChanged();
}

// Mirrors the role chosen in setState: the row with a switch reports checked or not, the others
// report selected or not.
QAccessible::State SidebarRow::accessibleState() const {
    QAccessible::State state;
    if (_toggle) {
        state.checkable = true;
        state.checked = *_toggle;
    } else {
        state.selectable = true;
        state.selected = _selected;
    }
    return state;
}

void SidebarRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    // The look is 2 pixels shorter than the row at the top and at the bottom: a row of 40 paints a
    // box of 36, which leaves space between neighbours.
    const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
    painter.setPen(Qt::NoPen);
    // How far the selected look has faded in; the hover look shows only on what is not selected.
    const double selected = _selectedFade->value();
    // Hover gives way as the selection fades in: with the pointer on the row and the selection at
    // 0.25, hover counts 0.75, and at full selection nothing of it is left.
    const double hover = hoverValue() * (1 - selected);
    if (hover > 0) {
        // The colour's own alpha is scaled, not replaced: 0.06 at half hover becomes 0.03.
        painter.setBrush(withAlpha(hoverBackground(), hoverBackground().alphaF() * hover));
        painter.drawRoundedRect(box, 10, 10);
    }
    if (selected > 0) {
        painter.setBrush(withAlpha(accentSoft(), accentSoft().alphaF() * selected));
        painter.drawRoundedRect(box, 10, 10);
        painter.setBrush(withAlpha(accentRed(), accentRed().alphaF() * selected));
        // The accent bar at the left edge, 3 wide and 8 short of the box at both ends, so 20 high
        // in a box of 36.
        painter.drawRoundedRect(QRectF(box.left(), box.top() + 8, 3, box.height() - 16), 1.5, 1.5);
    }
    const bool killOn = _toggle.value_or(false);
    const QColor restColour = blend(palette.secondaryText, palette.primaryText, hover);
    // A switch that is on colours the icon at once, while the pill below follows the knob's glide.
    const QColor iconColour = killOn ? accentRed() : blend(restColour, accentRed(), selected);
    AppIcon::paint(painter, QRectF(14, box.center().y() - 9, 18, 18), _icon, iconColour);
    const QColor textColour = blend(restColour, palette.primaryText, selected);
    // The label stops 6 pixels before the pill, which starts at width - 42. In a row of 188 that
    // leaves 96 for the text, against 134 without a switch.
    const double textRight = _toggle ? width() - 48 : width() - 10;
    // Colours blend but a font weight cannot, so the weight changes over when the fade is halfway.
    drawLine(painter, QRectF(44, box.top(), textRight - 44, box.height()), _label,
             AppFonts::font(13.5, selected >= 0.5 ? QFont::DemiBold : QFont::Medium), textColour);
    if (_toggle) {
        const double t = _knob->currentValue().toDouble();
        const QRectF pill(width() - 42, box.center().y() - 8, 30, 16);
        painter.setBrush(blend(withAlpha(palette.mutedText, 0.45), accentRed(), t));
        painter.drawRoundedRect(pill, 8, 8);
        painter.setBrush(Qt::white);
        // The knob travels 14 pixels: its left edge goes from 2 to 16, and being 12 wide it ends
        // at 28 in a pill of 30, with 2 pixels free on either side.
        painter.drawEllipse(QRectF(pill.left() + 2 + t * 14, pill.top() + 2, 12, 12));
    }
}

// The children are made first and _refresh runs last, because it writes to the rows and to all
// three painted pieces. Each callback is checked before it is called, so an empty one makes its
// tap do nothing.
LeftSidebar::LeftSidebar(SidebarInput input, std::function<void(NavDestination)> navigate,
                         std::function<void()> signOut, std::function<void(bool)> setKillSwitch,
                         QWidget *parent)
    : QWidget(parent), _input(std::move(input)), _navigate(std::move(navigate)), _signOut(std::move(signOut)),
      _setKillSwitch(std::move(setKillSwitch)), _clock([] { return DateTime::now(); }) {
    setFixedWidth(kWidth);
    _logo = new ZelmoLogo(44, this);
    // The order here is a contract with _refresh, which finds labels and destinations by index and
    // takes index 3 for the switch. A row added or moved here must be added or moved there too. No
    // destination marks the row that switches instead of navigating.
    const struct {
        const char *icon;
        std::optional<NavDestination> destination;
    } rows[] = {
        {"view-dashboard-outline", NavDestination::dashboard},
        {"earth", NavDestination::locations},
        {"call-split", NavDestination::splitTunnel},
        {"shield-lock-outline", std::nullopt},
        {"tools", NavDestination::tools},
        {"bell-outline", NavDestination::notifications},
        {"cog-outline", NavDestination::settings},
    };
    for (const auto &row : rows) {
        auto *widget = new SidebarRow(QString::fromLatin1(row.icon), this);
        // Copied for the lambda, since the array is gone once the constructor returns.
        const std::optional<NavDestination> destination = row.destination;
        connect(widget, &SidebarRow::clicked, this, [this, destination] {
            if (destination) {
                if (_navigate)
                    _navigate(*destination);
            } else if (_setKillSwitch) {
                // Asks for the opposite of the last input and leaves _input as it is. The switch
                // moves when setInput brings the new value; until then a second tap asks for the
                // same value again.
                _setKillSwitch(!_input.killSwitch);
            }
        });
        _rows.append(widget);
    }

    // In these paint functions self is the piece, used for its size, while this is the sidebar,
    // used for data and texts.
    _userRow = new PaintedPiece(
        this,
        [this](QPainter &painter, const QWidget *self, double hover) {
            const AppPalette &palette = AppPalette::current();
            const AppLocalizations &texts = AppLocalizations::of(this);
            const QRectF box = QRectF(self->rect());
            if (hover > 0) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(withAlpha(hoverBackground(), hoverBackground().alphaF() * hover));
                painter.drawRoundedRect(box, 10, 10);
            }
            // The user's name is the backend's: shown cleaned and isolated.
            const QString cleaned = BidiText::oneLine(displayName(_input.profile));
            // The avatar ends at 42 and the text starts at 52. The text is 80 narrower than the
            // box, so in a box of 188 it ends at 160, just before the chevron at 164.
            const QRectF avatar(8, box.center().y() - 17, 34, 34);
            painter.setPen(Qt::NoPen);
            painter.setBrush(accentSoft());
            painter.drawRoundedRect(avatar, 9, 9);
            // A name can be empty after cleaning, for example when the mail address begins with
            // the @ sign, so a letter stands in for it.
            drawLine(painter, avatar, cleaned.isEmpty() ? QStringLiteral("Z") : cleaned.left(1).toUpper(),
                     AppFonts::font(15, QFont::Bold), accentRed(), Qt::AlignHCenter);
            drawLine(painter, QRectF(52, box.center().y() - 19, box.width() - 80, 20),
                     BidiText::isolated(cleaned), AppFonts::font(13.5, QFont::DemiBold), palette.primaryText);
            // Without a profile the row reads as the free plan.
            const bool pro = _input.profile && _input.profile->isPro();
            drawLine(painter, QRectF(52, box.center().y() + 1, box.width() - 80, 18),
                     texts.pick(pro ? home_texts::kProPlan : home_texts::kFreePlan), AppFonts::font(11.5),
                     pro ? kGold : palette.mutedText);
            // The chevron points toward the end of the line of the surrounding text direction,
            // which under the always left-to-right root is the right in Persian too.
            AppIcon::paint(painter, QRectF(box.width() - 24, box.center().y() - 8, 16, 16),
                           self->layoutDirection() == Qt::RightToLeft ? QStringLiteral("chevron-left")
                                                                      : QStringLiteral("chevron-right"),
                           palette.mutedText);
        },
        [this] {
            if (_navigate)
                _navigate(NavDestination::account);
        },
        150);

    _plan = new PaintedPiece(
        this,
        [this](QPainter &painter, const QWidget *self, double) {
            // _layout hides this box while there is no profile; the check also protects the
            // dereference below.
            if (!_input.profile)
                return;
            const AppPalette &palette = AppPalette::current();
            const PlanSummary plan =
                planSummary(*_input.profile, _clock(), AppLocalizations::of(this).isPersian());
            // Half a pixel inwards, so that the one pixel wide outline falls on whole pixels
            // instead of being smeared over two.
            const QRectF box = QRectF(self->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            painter.setPen(QPen(palette.outline, 1));
            painter.setBrush(palette.surface);
            painter.drawRoundedRect(box, 10, 10);
            drawLine(painter, QRectF(12, 8, box.width() - 24, 18), plan.head,
                     AppFonts::font(12, QFont::DemiBold), plan.expired ? accentRed() : palette.primaryText);
            // Without a traffic allowance only the head is drawn, and _layout gives the box 34
            // pixels instead of 62. The positions below and those two heights have to change
            // together.
            if (!plan.fraction)
                return;
            const QRectF track(12, 32, box.width() - 24, 4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(palette.mutedText, 0.25));
            painter.drawRoundedRect(track, 2, 2);
            // Exactly 0.85 still has the normal colour. The fraction was limited by planSummary,
            // so the fill does not run past the track.
            painter.setBrush(*plan.fraction > 0.85 ? accentRed() : palette.success);
            painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * *plan.fraction, 4), 2,
                                    2);
            drawLine(painter, QRectF(12, 40, box.width() - 24, 16), plan.trafficLine, AppFonts::font(11),
                     palette.mutedText);
        },
        {}, 0);

    _logOut = new PaintedPiece(
        this,
        [this](QPainter &painter, const QWidget *self, double hover) {
            const AppPalette &palette = AppPalette::current();
            const QRectF box = QRectF(self->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            const QColor colour = blend(palette.secondaryText, accentRed(), hover);
            painter.setPen(QPen(blend(palette.outline, accentRed(), hover), 1));
            painter.setBrush(withAlpha(accentSoft(), accentSoft().alphaF() * hover));
            painter.drawRoundedRect(box, 10, 10);
            const QString label = AppLocalizations::of(this).pick(home_texts::kLogOut);
            const QFont font = AppFonts::font(13, QFont::Medium);
            const double textWidth = QFontMetricsF(font).horizontalAdvance(label);
            // Icon (18), gap (8) and text are centred as one group: a text of 60 makes 86 in all,
            // so the icon starts 43 left of the centre.
            const double x = box.center().x() - (18 + 8 + textWidth) / 2;
            AppIcon::paint(painter, QRectF(x, box.center().y() - 9, 18, 18), QStringLiteral("logout"),
                           colour);
            // A little more room than was measured, so that the eliding in drawLine does not cut a
            // label that fits.
            drawLine(painter, QRectF(x + 26, box.top(), textWidth + 4, box.height()), label, font, colour);
        },
        [this] {
            if (_signOut)
                _signOut();
        },
        120);
    // What the painted pieces show, for assistive technology.
    AccessibleControl::of(_userRow)->setNameFrom([this] {
        const AppLocalizations &texts = AppLocalizations::of(this);
        const bool pro = _input.profile && _input.profile->isPro();
        return BidiText::oneLine(displayName(_input.profile)) + QStringLiteral(", ") +
               texts.pick(pro ? home_texts::kProPlan : home_texts::kFreePlan);
    });
    // Reads the same summary as the painted box, with the traffic line added only when there is
    // one. Without a profile the name is empty.
    AccessibleControl::of(_plan)->setNameFrom([this] {
        if (!_input.profile)
            return QString();
        const PlanSummary plan =
            planSummary(*_input.profile, _clock(), AppLocalizations::of(this).isPersian());
        return plan.trafficLine.isEmpty() ? plan.head : plan.head + QStringLiteral(", ") + plan.trafficLine;
    });
    AccessibleControl::of(_logOut)->setNameFrom(
        [this] { return AppLocalizations::of(this).pick(home_texts::kLogOut); });
    _refresh();
}

// The clock is part of the comparison: an unchanged input still refreshes when, say, 3 days left
// has become 2. _planNow reads the old _input, which is right because it is reached only when both
// inputs are equal.
void LeftSidebar::setInput(SidebarInput input) {
    // The home screen hands its input on at every change of its own (each second while
    // connected): the same input, with the plan box reading the same, repaints nothing.
    if (input == _input && _planNow() == _planShown)
        return;
    _input = std::move(input);
    _refresh();
}

// The summary for this moment and language, or none without a profile; setInput compares it with
// the one kept by _refresh.
std::optional<PlanSummary> LeftSidebar::_planNow() const {
    if (!_input.profile)
        return std::nullopt;
    return planSummary(*_input.profile, _clock(), AppLocalizations::of(this).isPersian());
}

// The function must not be empty: it is called as soon as there is a profile. The refresh is
// needed because the days left depend on it.
void LeftSidebar::setClock(std::function<DateTime()> clock) {
    _clock = std::move(clock);
    _refresh();
}

// Whole numbers lose their decimal and others keep one: 50 gives "50 GB", 12.5 gives "12.5 GB",
// 1000 gives "1 TB" and 1500 gives "1.5 TB".
QString LeftSidebar::_formatGb(double gb) {
    if (gb >= 1000) {
        const double tb = gb / 1000;
        return QString::number(tb, 'f', std::fmod(gb, 1000) == 0 ? 0 : 1) + QStringLiteral(" TB");
    }
    return QString::number(gb, 'f', gb == std::floor(gb) ? 0 : 1) + QStringLiteral(" GB");
}

// The name comes back as the backend sent it, so callers clean it before showing it. The user name
// goes first, then the mail address up to its first @ sign, or the whole of it when there is none.
QString LeftSidebar::displayName(const std::optional<UserProfile> &profile) {
    if (!profile)
        return QStringLiteral("zelmo");
    if (!profile->username.isEmpty())
        return profile->username;
    const qsizetype at = profile->email.indexOf(QLatin1Char('@'));
    return at < 0 ? profile->email : profile->email.left(at);
}

// Depends on nothing but its arguments, so painting, layout, the spoken name and the comparison in
// setInput can each call it and get the same answer for the same moment.
PlanSummary LeftSidebar::planSummary(const UserProfile &profile, const DateTime &now, bool persian) {
    const auto pick = [persian](const L10nText &text) {
        return QString::fromUtf16(persian ? text.fa : text.en);
    };
    PlanSummary summary;
    if (!profile.planExpiresAt) {
        summary.head = pick(home_texts::kUnlimited);
    } else {
        // Zero days counts as expired, as does any negative number. A plan without an end date
        // does not get here.
        const qint64 days = daysBetween(now, *profile.planExpiresAt);
        if (days > 0) {
            summary.head = QString::number(days) + pick(home_texts::kDaysLeft);
        } else {
            summary.head = pick(home_texts::kExpired);
            summary.expired = true;
        }
    }
    // No usable allowance: the head stands alone, and returning here also keeps the division below
    // from a zero or NaN total.
    const double total = profile.trafficTotalGb;
    if (std::isnan(total) || total <= 0)
        return summary;
    // Use beyond the allowance stops at full: 120 of 100 reads 100%. The fraction is kept
    // unrounded beside the rounded text, so 42.6 of 50 reads 85% and yet is above the 0.85 at
    // which the bar changes colour.
    const double fraction = std::clamp(profile.trafficUsedGb / total, 0.0, 1.0);
    const QString percent = QString::number(qRound(fraction * 100));
    summary.fraction = fraction;
    summary.head += QStringLiteral(" · ") + percent + QStringLiteral("%");
    summary.trafficLine = percent + pick(home_texts::kOf) + _formatGb(total) + pick(home_texts::kUsed);
    return summary;
}

void LeftSidebar::_refresh() {
    const AppLocalizations &texts = AppLocalizations::of(this);
    const L10nText labels[] = {home_texts::kDashboard,  home_texts::kLocations, home_texts::kSplitTunnel,
                               home_texts::kKillSwitch, home_texts::kTools,     home_texts::kNotifications,
                               home_texts::kSettings};
    // Runs parallel to the rows. The entry at index 3 belongs to the switch and is only a filler:
    // the test for kill below keeps it from lighting up together with the dashboard. The account
    // destination has no row, so while it is selected no row is lit.
    const NavDestination destinations[] = {NavDestination::dashboard,   NavDestination::locations,
                                           NavDestination::splitTunnel, NavDestination::dashboard,
                                           NavDestination::tools,       NavDestination::notifications,
                                           NavDestination::settings};
    for (int i = 0; i < _rows.size(); ++i) {
        const bool kill = i == 3;
        _rows[i]->setState(texts.pick(labels[i]), !kill && destinations[i] == _input.selected,
                           kill ? std::optional<bool>(_input.killSwitch) : std::nullopt);
    }
    // Remembered so that setInput can tell whether the clock alone has changed the box.
    _planShown = _planNow();
    _layout();
    update();
    _userRow->update();
    _plan->update();
    _logOut->update();
    for (QWidget *piece : {_userRow, _plan, _logOut})
        AccessibleControl::of(piece)->accessibleChanged();
}

// Places the rows from the top down and the other pieces from the bottom up. At a height of 700,
// Log out is at 642, a plan box of 62 at 570 and the user row at 512; without a profile the user
// row moves down to 584.
void LeftSidebar::_layout() {
    const int inner = kWidth - 2 * kMargin;
    _logo->setGeometry(kMargin + 2, 18, 44, 44);
    int y = 86;
    for (SidebarRow *row : _rows) {
        row->setGeometry(kMargin, y, inner, 40);
        y += 42;
    }
    const int logOutTop = height() - 18 - 40;
    int planHeight = 0;
    // Only the presence of the fraction matters here, and that does not depend on the language, so
    // any value will do for it.
    if (_input.profile)
        planHeight = planSummary(*_input.profile, _clock(), false).fraction ? 62 : 34;
    _plan->setVisible(planHeight > 0);
    const int planTop = logOutTop - 10 - planHeight;
    _plan->setGeometry(kMargin, planTop, inner, planHeight);
    _userRow->setGeometry(kMargin, (planHeight > 0 ? planTop : logOutTop) - 8 - 50, inner, 50);
    _logOut->setGeometry(kMargin, logOutTop, inner, 40);
}

// The lower pieces hang from the bottom edge, so a new height moves them.
void LeftSidebar::resizeEvent(QResizeEvent *) {
    _layout();
}

void LeftSidebar::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange)
        _refresh();
    QWidget::changeEvent(event);
}

void LeftSidebar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    painter.fillRect(rect(), palette.surface);
    painter.setPen(QPen(palette.outline, 1));
    // The middle of the last pixel column, which keeps the dividing line one pixel wide and inside
    // the widget.
    painter.drawLine(QPointF(width() - 0.5, 0), QPointF(width() - 0.5, height()));
    // "Zelmo" and " VPN" in Inter in both languages, cut as one line.
    const QFont font = AppFonts::brand(18, QFont::Bold);
    const QFontMetricsF metrics(font);
    // The text starts at 68, 10 pixels after the logo, and has 136 of the column's 212 pixels.
    const double x = kMargin + 2 + 44 + 10;
    const double available = width() - x - 8;
    const QString zelmo = QStringLiteral("Zelmo");
    const QString vpn = QStringLiteral(" VPN");
    painter.setFont(font);
    const QRectF line(x, 18, available, 44);
    // When both parts do not fit, they are cut as one string in one colour; cut separately, each
    // could end in an ellipsis of its own.
    if (metrics.horizontalAdvance(zelmo + vpn) > available) {
        painter.setPen(palette.primaryText);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(zelmo + vpn, Qt::ElideRight, available));
        return;
    }
    painter.setPen(palette.primaryText);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, zelmo);
    painter.setPen(accentRed());
    // The second part starts where the first one ends by its measured advance; the space belongs
    // to this part.
    painter.drawText(line.adjusted(metrics.horizontalAdvance(zelmo), 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter, vpn);
}
