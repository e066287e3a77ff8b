// How often the metrics strip repaints while its figures stream in, and that a repaint needs no
// thread of Qt's pool.
#include "features/home/widgets/metrics_strip.h"
#include "features/home/widgets/speed_sparkline.h"
#include "support/held_thread_pool.h"
#include "support/wait_until.h"
#include "ui/app_colors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Counts the paint events of the strip and of each of its trends.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(MetricsStrip &strip) {
        strip.installEventFilter(this);
        for (SpeedSparkline *trend : strip.findChildren<SpeedSparkline *>())
            trend->installEventFilter(this);
    }
    int strip = 0;
    int trends = 0;
    int mostOfOneTrend = 0;
    void reset() {
        strip = trends = mostOfOneTrend = 0;
        _each.clear();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint)
            return false;
        if (qobject_cast<SpeedSparkline *>(watched)) {
            ++trends;
            mostOfOneTrend = std::max(mostOfOneTrend, ++_each[watched]);
        } else {
            ++strip;
        }
        return false;
    }

private:
    std::map<QObject *, int> _each;
};

std::vector<double> wave(int count, double base, double swing, double phase) {
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back(base + swing * std::sin(i * 0.7 + phase));
    return values;
}

MetricsStripModel connected(int second) {
    return {.status = VpnStatus::connected,
            .stats = {.upload = 312'000 + 1000 * second, .download = 4'620'000 + 50'000 * second},
            .connectionTime = QStringLiteral("00:10:%1").arg(second, 2, 10, QLatin1Char('0')),
            .downloadHistory = wave(30, 3.6e6, 1.2e6, second),
            .uploadHistory = wave(30, 2.6e5, 1.1e5, second),
            .pingHistory = wave(30, 86, 14, second),
            .ping = 86,
            .jitter = 12,
            .packetLoss = 0.0,
            .countryCode = QStringLiteral("DE")};
}

// Paints whatever is due now, without letting a timer run.
void paintDue() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

class MetricsStripTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppColors::setDark(true);
        AppColors::setAccent(AppAccent::ruby);
        strip.resize(1164, strip.sizeHint().height());
        strip.setModel(connected(0));
        strip.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
        ASSERT_TRUE(test::waitUntil([&] { return paints.strip > 0; }));
        paints.reset();
    }

    // What a strip handed this model straight away shows.
    static QImage lookOf(const MetricsStripModel &model) {
        MetricsStrip fresh;
        fresh.resize(1164, fresh.sizeHint().height());
        fresh.setModel(model);
        return fresh.grab().toImage();
    }

    MetricsStrip strip;
    PaintCounter paints{strip};
};

} // namespace

TEST_F(MetricsStripTest, TheFiguresOfOneSecondLandInOneRepaint) {
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    // The traffic sample, then the quality monitor's ping and its jitter and loss, each at a moment
    // of its own: none repaints yet.
    MetricsStripModel model = connected(0);
    model.stats = {.upload = 400'000, .download = 5'100'000};
    model.downloadHistory = wave(30, 3.6e6, 1.2e6, 0.5);
    model.uploadHistory = wave(30, 2.6e5, 1.1e5, 0.5);
    strip.setModel(model);
    paintDue();
    model.ping = 143;
    model.pingHistory = wave(30, 120, 30, 0.5);
    strip.setModel(model);
    paintDue();
    model.jitter = 85;
    model.packetLoss = 6.0;
    strip.setModel(model);
    paintDue();
    EXPECT_EQ(paints.strip, 0);
    EXPECT_EQ(paints.trends, 0);
    EXPECT_EQ(strip.model().ping, 143);

    // Then all of them at once, no sooner than a second after the first.
    ASSERT_TRUE(test::waitUntil([&] { return paints.strip > 0; }));
    EXPECT_GE(sinceFirst.elapsed(), 1000);
    paintDue();
    EXPECT_EQ(paints.strip, 1);
    EXPECT_EQ(paints.mostOfOneTrend, 1);
    EXPECT_EQ(strip.grab().toImage(), lookOf(model));
}

TEST_F(MetricsStripTest, TheClockTickTakesTheWaitingFiguresWithIt) {
    MetricsStripModel model = connected(0);
    model.ping = 97;
    model.pingHistory = wave(30, 90, 20, 1.5);
    strip.setModel(model);
    paintDue();
    EXPECT_EQ(paints.strip, 0);
    model.connectionTime = QStringLiteral("00:10:01");
    strip.setModel(model);
    paintDue();
    EXPECT_EQ(paints.strip, 1);
    EXPECT_EQ(strip.grab().toImage(), lookOf(model));
    // Nothing is left waiting: no second repaint follows.
    paints.reset();
    test::runFor(MetricsStrip::kLongestWaitMs + 300);
    EXPECT_EQ(paints.strip, 0);
}

TEST_F(MetricsStripTest, AChangeOfStatusOrServerShowsAtOnce) {
    const struct {
        const char *name;
        MetricsStripModel model;
    } cases[] = {
        {"disconnected",
         {.status = VpnStatus::disconnected, .ping = 40, .countryCode = QStringLiteral("DE")}},
        {"another server",
         {.status = VpnStatus::disconnected, .ping = 61, .countryCode = QStringLiteral("NL")}},
        {"connecting", {.status = VpnStatus::connecting, .ping = 75, .countryCode = QStringLiteral("NL")}},
        {"connected", connected(0)},
    };
    MetricsStripModel shown = connected(0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A figure waits first; the change, a figure with it, shows at once.
        MetricsStripModel waiting = shown;
        waiting.stats.download += 1'000'000;
        strip.setModel(waiting);
        paintDue();
        EXPECT_EQ(paints.strip, 0);
        strip.setModel(c.model);
        paintDue();
        EXPECT_EQ(paints.strip, 1);
        EXPECT_EQ(strip.grab().toImage(), lookOf(c.model));
        shown = c.model;
        paints.reset();
    }
}

TEST_F(MetricsStripTest, ARepaintWakesNoThreadOfQtsPool) {
    // Every cell and trend anew, on screen and into a picture of twice the pixels.
    const bool withoutThePool = HeldThreadPool::runsWithoutThePool([this] {
        MetricsStripModel model = connected(7);
        model.status = VpnStatus::connecting;
        strip.setModel(model);
        strip.repaint();
        model = connected(8);
        strip.setModel(model);
        QImage picture(strip.size() * 2, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(2);
        picture.fill(Qt::transparent);
        strip.render(&picture);
    });
    EXPECT_TRUE(withoutThePool) << "a repaint waited for Qt's thread pool";
    EXPECT_GE(paints.strip, 2);
    EXPECT_GE(paints.trends, 6);
}
