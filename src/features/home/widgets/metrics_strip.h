#pragma once

#include "core/models/vpn_stats.h"
#include "core/models/vpn_status.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class AppLocalizations;
class ClockTick;
class SeenWatch;
class SpeedSparkline;

// The colour a latency is graded in for a server's country. The quality grading owns it; the
// strip only calls it (with none for an absent latency) while it paints.
using LatencyColourFn =
    std::function<QColor(std::optional<int> ms, const std::optional<QString> &countryCode)>;

struct MetricsStripModel {
    VpnStatus status = VpnStatus::disconnected;
    VpnStats stats;
    QString connectionTime;
    std::vector<double> downloadHistory;
    std::vector<double> uploadHistory;
    std::vector<double> pingHistory;
    std::optional<int> ping;
    std::optional<int> jitter;
    std::optional<double> packetLoss;
    std::optional<QString> countryCode;
    // Muted text for every latency when not given.
    LatencyColourFn latencyColour;
};

// The live figures under the map: connection time, download, upload, ping, jitter and packet
// loss, three of them over a trend line. Formats and colours what it is handed, read while it
// paints. While connected a new model comes several times a second (the traffic sample, the
// connection clock's tick, the quality monitor's ping, each at a moment of its own); the figures
// move on together, once a second, and only the cells that then read otherwise repaint.
class MetricsStrip : public QWidget {
    Q_OBJECT
public:
    // What one cell shows, colours resolved for the current theme.
    struct Cell {
        QString label;
        QString value;
        QColor valueColour;
        bool monospace = false;
        std::optional<QString> secondLine;
        QColor secondColour;
        std::optional<std::vector<double>> trend;
        QColor trendColour;

        friend bool operator==(const Cell &, const Cell &) = default;
    };

    explicit MetricsStrip(QWidget *parent = nullptr);
    ~MetricsStrip() override;

    // Shown at once when the status or the server changes, with the connection clock's tick, and
    // whenever the strip cannot be seen or has not painted since it came into view; any other
    // change of the figures waits for the clock's next tick, or at most kLongestWaitMs.
    void setModel(MetricsStripModel model);
    // The latest model handed in.
    const MetricsStripModel &model() const { return _model; }

    // A little over the clock's second, so that a tick a little late still takes the figures
    // with it: the wait is there for when the clock stands still.
    static constexpr int kLongestWaitMs = 1200;

    static std::array<Cell, 6> cells(const MetricsStripModel &model, const AppLocalizations &texts);

    static QString _fmtSpeed(qint64 bytesPerSecond);
    static QColor _jitterColor(std::optional<int> ms);
    static QColor _lossColor(std::optional<double> percent);

    QSize sizeHint() const override { return {900, 78}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The latest model on the cells: those that read otherwise and their trends repaint.
    void _showLatest();
    void _placeTrends();
    QRectF _cellRect(int index) const;
    // What a cell repaints, its divider on the left included.
    QRect _cellArea(int index) const;

    MetricsStripModel _model;
    // What the cells show.
    MetricsStripModel _shown;
    std::array<SpeedSparkline *, 6> _trends{};
    ClockTick *_wait;
    SeenWatch *_seen;
    bool _paintedSinceSeen = false;
};
