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
// loss, three of them over a trend line. Formats and colours what it is handed; keeps nothing.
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

    void setModel(MetricsStripModel model);
    const MetricsStripModel &model() const { return _model; }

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
    void _placeTrends();
    QRectF _cellRect(int index) const;

    MetricsStripModel _model;
    std::array<SpeedSparkline *, 6> _trends{};
};
