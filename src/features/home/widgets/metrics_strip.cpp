/*
 * Shows six connection figures side by side and limits how often they repaint. setModel stores the
 * newest model and either shows it at once or starts a wait; _showLatest then copies it to _shown,
 * hands the trend children their values and repaints the cells whose contents differ. Painting
 * reads _shown, not _model, so figures still waiting never appear early through an unrelated
 * repaint. cells() is the one place where figures become text and colours, for both comparing and
 * painting.
 */
#include "features/home/widgets/metrics_strip.h"

#include "features/home/widgets/dashboard_colours.h"
#include "features/home/widgets/speed_sparkline.h"
#include "features/home/widgets/text_run.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/clock_tick.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/dashboard_texts.h"
#include "ui/widgets/card_frame.h"
#include "ui/widgets/seen_watch.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {
constexpr double kPaddingX = 18;
constexpr double kTrendHeight = 16;

QColor latencyColour(const MetricsStripModel &model, std::optional<int> ms) {
    // The absent latency is passed on too, so the grading function must accept an empty value.
    return model.latencyColour ? model.latencyColour(ms, model.countryCode) : AppPalette::current().mutedText;
}

QString numberText(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// The colour of a cell's trend (download, upload, ping).
QColor trendColour(const MetricsStripModel &model, int index) {
    if (index == 1)
        return AppPalette::current().success;
    if (index == 2)
        return accentRed();
    return latencyColour(model, model.ping);
}
} // namespace

MetricsStrip::MetricsStrip(QWidget *parent)
    : QWidget(parent), _wait(new ClockTick([this] { _showLatest(); }, this)), _seen(new SeenWatch(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    for (SpeedSparkline *&trend : _trends)
        trend = nullptr;
    // Cells 1 to 3 carry a trend. The array is indexed by cell number, so its other slots stay
    // null and must not be dereferenced.
    for (int i : {1, 2, 3})
        _trends[static_cast<size_t>(i)] = new SpeedSparkline(this);
    connect(_seen, &SeenWatch::seenChanged, this, [this](bool seen) {
        // Nothing waits while the strip cannot be seen, and its first frame when it can again is
        // the current one.
        _paintedSinceSeen = false;
        if (!seen)
            _showLatest();
    });
}

MetricsStrip::~MetricsStrip() {
    // The widget hides as it goes, when its figures are gone already.
    disconnect(_seen, nullptr, this, nullptr);
}

// Rates below 1, negative ones included, read "0.0 MB/s". The unit changes at a tenth of a
// megabyte, 104857.6 bytes: 104857 gives "102 KB/s" and 104858 gives "0.1 MB/s". A rate of 300
// reads "0 KB/s".
QString MetricsStrip::_fmtSpeed(qint64 rate) {
    if (rate < 1)
        return QStringLiteral("0.0 MB/s");
    const double megabytes = static_cast<double>(rate) / 1048576.0;
    if (megabytes >= 0.1)
        return numberText(megabytes, 1) + QStringLiteral(" MB/s");
    return numberText(static_cast<double>(rate) / 1024.0, 0) + QStringLiteral(" KB/s");
}

// The bounds belong to the worse grade: 29 is success, 30 and 79 are warning, 80 is the accent
// red.
QColor MetricsStrip::_jitterColor(std::optional<int> ms) {
    const AppPalette &palette = AppPalette::current();
    if (!ms)
        return palette.mutedText;
    if (*ms < 30)
        return palette.success;
    if (*ms < 80)
        return palette.warning;
    return accentRed();
}

// Grades the unrounded value, while the cell prints it without decimals: 4.6 reads "5%" and still
// has the warning colour.
QColor MetricsStrip::_lossColor(std::optional<double> percent) {
    const AppPalette &palette = AppPalette::current();
    if (!percent)
        return palette.mutedText;
    // A value that is not a number fails both comparisons and is graded as the worst.
    if (*percent < 1)
        return palette.success;
    if (*percent < 5)
        return palette.warning;
    return accentRed();
}

std::array<MetricsStrip::Cell, 6> MetricsStrip::cells(const MetricsStripModel &m,
                                                      const AppLocalizations &texts) {
    const AppPalette &palette = AppPalette::current();
    const bool connected = m.status == VpnStatus::connected;
    const QColor pingColour = latencyColour(m, m.ping);
    std::array<Cell, 6> result;
    // Outside the connected state the model's own time is replaced by zeros, whatever it holds.
    // The monospace font keeps the digits from shifting as the clock ticks.
    result[0] = {.label = texts.pick(kConnectionTime),
                 .value = connected ? m.connectionTime : QStringLiteral("00:00:00"),
                 .valueColour = connected ? palette.primaryText : palette.mutedText,
                 .monospace = true,
                 .secondLine = texts.pick(connected ? kConnected : kNotConnected),
                 .secondColour = connected ? palette.success : palette.mutedText};
    result[1] = {.label = texts.pick(kDownload),
                 .value = _fmtSpeed(m.stats.download),
                 .valueColour = palette.primaryText,
                 .trend = m.downloadHistory,
                 .trendColour = trendColour(m, 1)};
    result[2] = {.label = texts.pick(kUpload),
                 .value = _fmtSpeed(m.stats.upload),
                 .valueColour = palette.primaryText,
                 .trend = m.uploadHistory,
                 .trendColour = trendColour(m, 2)};
    // A missing ping is shown muted even if the grading function has another colour for it; the
    // trend line keeps the graded colour.
    result[3] = {.label = texts.pick(kPing),
                 .value = m.ping ? QString::number(*m.ping) + QStringLiteral(" ms") : QStringLiteral("—"),
                 .valueColour = m.ping ? pingColour : palette.mutedText,
                 .trend = m.pingHistory,
                 .trendColour = trendColour(m, 3)};
    result[4] = {.label = texts.pick(kJitter),
                 .value = m.jitter ? QString::number(*m.jitter) + QStringLiteral(" ms") : QStringLiteral("—"),
                 .valueColour = _jitterColor(m.jitter)};
    result[5] = {.label = texts.pick(kPacketLoss),
                 .value =
                     m.packetLoss ? numberText(*m.packetLoss, 0) + QStringLiteral("%") : QStringLiteral("—"),
                 .valueColour = _lossColor(m.packetLoss)};
    return result;
}

namespace {
// Everything the strip shows but the colour function, which is read while painting anyway.
bool sameFigures(const MetricsStripModel &a, const MetricsStripModel &b) {
    // NaN never equals itself, so two NaN losses are matched explicitly. Otherwise such a model
    // would count as changed each time it is compared.
    const bool sameLoss = a.packetLoss.has_value() == b.packetLoss.has_value() &&
                          (!a.packetLoss || *a.packetLoss == *b.packetLoss ||
                           (std::isnan(*a.packetLoss) && std::isnan(*b.packetLoss)));
    return a.status == b.status && a.stats == b.stats && a.connectionTime == b.connectionTime &&
           a.downloadHistory == b.downloadHistory && a.uploadHistory == b.uploadHistory &&
           a.pingHistory == b.pingHistory && a.ping == b.ping && a.jitter == b.jitter && sameLoss &&
           a.countryCode == b.countryCode;
}

bool showsOtherwise(const MetricsStripModel &a, const MetricsStripModel &b) {
    // Two std::function objects cannot be compared, so only gaining or losing one counts as a
    // change: that switches latencies between graded and muted.
    return !sameFigures(a, b) || static_cast<bool>(a.latencyColour) != static_cast<bool>(b.latencyColour);
}
} // namespace

void MetricsStrip::setModel(MetricsStripModel model) {
    // The connection clock ticks once a second, at each whole second of the connection: the other
    // figures that came in since move on with it, in the same repaint.
    const bool now = !_seen->seen() || !_paintedSinceSeen || model.status != _shown.status ||
                     model.countryCode != _shown.countryCode || model.connectionTime != _shown.connectionTime;
    // The decision above has to come before this move, which empties the parameter.
    _model = std::move(model);
    // A running wait is not restarted, so frequent models cannot keep pushing it back. If one
    // starts the wait at 0 ms, others at 300 and 600 ms only replace _model, and the newest is
    // shown by 1200 ms at the latest.
    if (now)
        _showLatest();
    else if (!_wait->active() && showsOtherwise(_model, _shown))
        _wait->start(kLongestWaitMs);
}

void MetricsStrip::_showLatest() {
    // Whatever led here, the newest model is dealt with now, so a pending wait has nothing left to
    // do.
    _wait->stop();
    if (!showsOtherwise(_model, _shown)) {
        // The figures match, but the new function may hold fresher captures, so it is taken over
        // without a repaint.
        _shown.latencyColour = _model.latencyColour;
        return;
    }
    const AppLocalizations &texts = AppLocalizations::of(this);
    // The old cells must be built before _shown is overwritten. Both sets use the current language
    // and palette, so a switch of either goes unnoticed here and needs a full repaint of its own.
    const std::array<Cell, 6> before = cells(_shown, texts);
    _shown = _model;
    const std::array<Cell, 6> after = cells(_shown, texts);
    // The trends get a function rather than a colour, so each call looks it up afresh from _shown
    // and the current palette. It captures this, which works because the trends are children of
    // the strip.
    const auto colourOf = [this](int index) { return [this, index] { return trendColour(_shown, index); }; };
    const std::vector<double> *histories[] = {&_shown.downloadHistory, &_shown.uploadHistory,
                                              &_shown.pingHistory};
    // Cell 1 takes the first history, hence i - 1. A line needs two points, so a shorter history
    // hides its trend.
    for (int i : {1, 2, 3}) {
        SpeedSparkline *trend = _trends[static_cast<size_t>(i)];
        const std::vector<double> &values = *histories[i - 1];
        trend->setVisible(values.size() >= 2);
        trend->setValues(values, colourOf(i));
    }
    // Only the cells that read otherwise repaint: the clock's tick alone changes one figure.
    for (int i = 0; i < 6; ++i)
        if (!(before[size_t(i)] == after[size_t(i)]))
            update(_cellArea(i));
}

// Widths stay fractional so the six cells fill the strip exactly: at 1000 px cell 1 runs from
// 166.67 to 333.33.
QRectF MetricsStrip::_cellRect(int index) const {
    const double w = static_cast<double>(width()) / 6;
    return {index * w, 0, w, static_cast<double>(height())};
}

// Neighbouring areas overlap on purpose. At 900 px cell 1 repaints pixels 149 to 300, and pixel
// 300 holds the divider of cell 2. The overlap makes cell 2 pass the test in paintEvent and draw
// that divider again instead of leaving it erased.
QRect MetricsStrip::_cellArea(int index) const {
    return _cellRect(index).toAlignedRect().adjusted(-1, 0, 1, 0);
}

void MetricsStrip::_placeTrends() {
    for (int i : {1, 2, 3}) {
        const QRectF cell = _cellRect(i).adjusted(kPaddingX, 0, -kPaddingX, 0);
        // At the fixed height of 78 the trend sits at 50 to 66. That is the space cell 0 uses for
        // its second line, so a cell can have one or the other.
        _trends[static_cast<size_t>(i)]->setGeometry(
            QRectF(cell.left(), height() - 12 - kTrendHeight, cell.width(), kTrendHeight).toRect());
    }
}

void MetricsStrip::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _placeTrends();
}

void MetricsStrip::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        update();
}

void MetricsStrip::paintEvent(QPaintEvent *event) {
    // From here on setModel may hold figures back; until the first paint after a change of
    // visibility it shows each model directly.
    _paintedSinceSeen = true;
    const AppPalette &palette = AppPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCardFrame(painter, rect());

    // Rebuilt on every paint, so a new theme or language is picked up without touching the stored
    // model.
    const std::array<Cell, 6> all = cells(_shown, AppLocalizations::of(this));
    const QFont labelFont = AppFonts::font(11, QFont::Medium, tracking(0.2));
    const QFont valueFont = AppFonts::font(16, QFont::DemiBold);
    const QFont monoFont = AppFonts::mono(16, QFont::DemiBold);
    const QFont secondFont = AppFonts::font(11, QFont::Medium);
    for (int i = 0; i < 6; ++i) {
        // A cell outside what is repainted would be cut away whole.
        if (!event->region().intersects(_cellArea(i)))
            continue;
        const Cell &cell = all[static_cast<size_t>(i)];
        const QRectF box = _cellRect(i).adjusted(kPaddingX, 12, -kPaddingX, -12);
        if (i > 0) {
            painter.setPen(QPen(dashboardFaintDivider(), 1));
            // Rounding and adding a half centres the line on one pixel column: 166.67 becomes
            // 167.5, a crisp line rather than two faint ones.
            const double x = std::round(_cellRect(i).left()) + 0.5;
            painter.drawLine(QPointF(x, 18), QPointF(x, height() - 18));
        }
        drawTextRun(painter, QRectF(box.left(), box.top(), box.width(), 16), cell.label, labelFont,
                    palette.mutedText);
        drawTextRun(painter, QRectF(box.left(), box.top() + 18, box.width(), 24), cell.value,
                    cell.monospace ? monoFont : valueFont,
                    cell.valueColour.isValid() ? cell.valueColour : palette.primaryText);
        if (cell.secondLine)
            drawTextRun(painter, QRectF(box.left(), box.top() + 42, box.width(), 14), *cell.secondLine,
                        secondFont, cell.secondColour.isValid() ? cell.secondColour : palette.mutedText);
    }
}
