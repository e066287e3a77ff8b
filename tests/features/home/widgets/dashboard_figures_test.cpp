// What the metrics strip, the sparkline and the session and security cards make of their inputs.
#include "features/home/widgets/metrics_strip.h"
#include "features/home/widgets/security_card.h"
#include "features/home/widgets/session_card.h"
#include "features/home/widgets/speed_sparkline.h"
#include "support/qstring_printer.h"
#include "ui/app_colors.h"
#include "ui/l10n/gen/app_localizations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class DashboardFiguresTest : public ::testing::Test {
protected:
    // Theme and accent are static settings shared by the whole program. Setting them before each
    // test fixes what the palette and accentRed() return, both in the widgets and in the expected
    // values.
    void SetUp() override {
        AppColors::setDark(true);
        AppColors::setAccent(AppAccent::ruby);
    }
    const AppLocalizations &en = lookupAppLocalizations(QStringLiteral("en"));
    const AppLocalizations &fa = lookupAppLocalizations(QStringLiteral("fa"));
};

// The switch lies at a tenth of a megabyte: 104857 is just under 0.1 * 1048576 and gives 104857 /
// 1024 = 102 KB/s, while 104858 gives 0.1 MB/s. Zero and below read as 0.0 MB/s, but 1 byte
// already uses the small unit and rounds to 0 KB/s. There is no larger unit, so a gigabyte is
// 1024.0 MB/s.
TEST_F(DashboardFiguresTest, FormatsRatesAroundTheMegabyteSwitch) {
    const struct {
        qint64 rate;
        const char *text;
    } cases[] = {
        {-5, "0.0 MB/s"},      {0, "0.0 MB/s"},       {1, "0 KB/s"},
        {1023, "1 KB/s"},      {104857, "102 KB/s"},  {104858, "0.1 MB/s"},
        {1048576, "1.0 MB/s"}, {4620000, "4.4 MB/s"}, {1073741824, "1024.0 MB/s"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MetricsStrip::_fmtSpeed(c.rate), QString::fromLatin1(c.text)) << c.rate;
}

// A bound belongs to the worse grade: jitter of 30 is a warning and 29 is not, and loss of 5 is
// red while 4.99 is a warning. A missing figure is muted, not good. NaN is below no bound, so it
// ends in the worst grade.
TEST_F(DashboardFiguresTest, GradesJitterAndLoss) {
    const AppPalette &p = AppPalette::current();
    const struct {
        std::optional<int> ms;
        QColor colour;
    } jitter[] = {{std::nullopt, p.mutedText},
                  {0, p.success},
                  {29, p.success},
                  {30, p.warning},
                  {79, p.warning},
                  {80, accentRed()}};
    // An absent value is printed as -1 in a failure, which no row uses as a real figure.
    for (const auto &c : jitter)
        EXPECT_EQ(MetricsStrip::_jitterColor(c.ms), c.colour) << c.ms.value_or(-1);
    const struct {
        std::optional<double> percent;
        QColor colour;
    } loss[] = {{std::nullopt, p.mutedText},
                {0, p.success},
                {0.99, p.success},
                {1, p.warning},
                {4.99, p.warning},
                {5, accentRed()},
                {std::numeric_limits<double>::quiet_NaN(), accentRed()}};
    for (const auto &c : loss)
        EXPECT_EQ(MetricsStrip::_lossColor(c.percent), c.colour) << c.percent.value_or(-1);
}

TEST_F(DashboardFiguresTest, CellsShowTheFiguresOrTheirAbsence) {
    const AppPalette &p = AppPalette::current();
    // Counts the calls of the colour callback, to show that the cells really ask it for the
    // latency's colour.
    int graded = 0;
    // The figures sit on telling values: the download is the first rate shown in megabytes, a ping
    // of 0 must not be taken for a missing one, and a loss of 0.4 rounds down to nothing.
    MetricsStripModel model{.status = VpnStatus::connected,
                            .stats = {.upload = 2048, .download = 104858},
                            .connectionTime = QStringLiteral("00:12:03"),
                            .ping = 0,
                            .jitter = 12,
                            .packetLoss = 0.4,
                            .countryCode = QStringLiteral("de"),
                            .latencyColour = [&](std::optional<int> ms, const std::optional<QString> &code) {
                                ++graded;
                                EXPECT_EQ(code, QStringLiteral("de"));
                                // The two fixed colours differ for a present and an absent
                                // latency, so the checks below can tell which answer a cell used.
                                return ms ? QColor(Qt::cyan) : QColor(Qt::magenta);
                            }};
    // The cells come in a fixed order: connection time, download, upload, latency, jitter, loss.
    // The checks go by position, so a reordered strip fails here.
    auto cells = MetricsStrip::cells(model, en);
    EXPECT_EQ(cells[0].label, QStringLiteral("Connection Time"));
    EXPECT_EQ(cells[0].value, QStringLiteral("00:12:03"));
    EXPECT_EQ(cells[0].secondLine, QStringLiteral("Connected"));
    EXPECT_EQ(cells[0].secondColour, p.success);
    EXPECT_TRUE(cells[0].monospace);
    EXPECT_EQ(cells[1].value, QStringLiteral("0.1 MB/s"));
    EXPECT_EQ(cells[2].value, QStringLiteral("2 KB/s"));
    EXPECT_EQ(cells[2].trendColour, accentRed());
    EXPECT_EQ(cells[3].value, QStringLiteral("0 ms")); // 0 is a latency, not an absent one
    EXPECT_EQ(cells[3].valueColour, QColor(Qt::cyan));
    EXPECT_EQ(cells[4].value, QStringLiteral("12 ms"));
    // The text is rounded to whole percents, 0.4 to 0 and later 2.6 to 3, while the colour goes by
    // the grading tested above.
    EXPECT_EQ(cells[5].value, QStringLiteral("0%"));
    EXPECT_EQ(cells[5].valueColour, p.success);
    EXPECT_GT(graded, 0);

    // The model still holds 00:12:03, yet the cell must show zeros: outside a connection the
    // stored time is ignored. Connecting counts as not connected.
    model.status = VpnStatus::connecting;
    model.ping.reset();
    model.jitter.reset();
    model.packetLoss = 2.6;
    cells = MetricsStrip::cells(model, en);
    EXPECT_EQ(cells[0].value, QStringLiteral("00:00:00"));
    EXPECT_EQ(cells[0].valueColour, p.mutedText);
    EXPECT_EQ(cells[0].secondLine, QStringLiteral("Not connected"));
    EXPECT_EQ(cells[3].value, QStringLiteral("—"));
    EXPECT_EQ(cells[3].valueColour, p.mutedText);
    EXPECT_EQ(cells[3].trendColour, QColor(Qt::magenta)); // the grading's colour for no latency
    EXPECT_EQ(cells[4].value, QStringLiteral("—"));
    EXPECT_EQ(cells[5].value, QStringLiteral("3%"));
    EXPECT_EQ(cells[5].valueColour, p.warning);

    // The same model with the other language: the texts follow the localizations passed in, not a
    // global choice.
    cells = MetricsStrip::cells(model, fa);
    EXPECT_EQ(cells[0].label, QStringLiteral("مدت اتصال"));
    EXPECT_EQ(cells[0].secondLine, QStringLiteral("متصل نیست"));
}

// The largest sample sets the scale and takes nine tenths of the height. In a height of 20 with a
// top of 10, the sample 5 lies at 20 - 0.5 * 18 = 11 and 10 lies at 2. The samples spread evenly
// over the width, so three of them in 100 stand 50 apart.
TEST_F(DashboardFiguresTest, SparklinePointsScaleToATenthBelowTheTop) {
    using Points = std::vector<QPointF>;
    EXPECT_EQ(SparklinePainter::points({0, 5, 10}, {100, 20}), (Points{{0, 20}, {50, 11}, {100, 2}}));
    // The scale starts at 0 and not at the smallest sample: with a top of 4 in a height of 10, the
    // sample 1 lies at 10 - 0.25 * 9 = 7.75, above the bottom.
    EXPECT_EQ(SparklinePainter::points({4, 2, 4, 1}, {30, 10}),
              (Points{{0, 1}, {10, 5.5}, {20, 1}, {30, 7.75}}));
    // A single sample has no step to spread over the width, and samples with no positive top have
    // no scale to divide by. Each such input gives no points at all.
    EXPECT_TRUE(SparklinePainter::points({7}, {100, 20}).empty());
    EXPECT_TRUE(SparklinePainter::points({}, {100, 20}).empty());
    EXPECT_TRUE(SparklinePainter::points({0, 0, 0}, {100, 20}).empty());
    EXPECT_TRUE(SparklinePainter::points({-1, -3}, {100, 20}).empty());

    const Points at{{0, 20}, {50, 11}, {100, 2}};
    const QPainterPath line = SparklinePainter::linePath(at);
    // Start, then per step a cubic curve (three elements) with both controls at the midpoint.
    ASSERT_EQ(line.elementCount(), 1 + 2 * 3);
    // The first control keeps the height of the point left behind, 20, and the second that of the
    // point ahead, 11, both at x 25, halfway from 0 to 50. The curve therefore leaves and reaches
    // each point level.
    EXPECT_EQ(QPointF(line.elementAt(1)), QPointF(25, 20));
    EXPECT_EQ(QPointF(line.elementAt(2)), QPointF(25, 11));
    EXPECT_EQ(QPointF(line.elementAt(3)), QPointF(50, 11));
    EXPECT_EQ(QPointF(line.elementAt(4)), QPointF(75, 11));
    EXPECT_EQ(QPointF(line.elementAt(5)), QPointF(75, 2));
    // The first point lies above the bottom on purpose. In the earlier list it is at the bottom
    // already, so the corner and the first point would coincide and the rise between them could
    // not be checked.
    const Points raised{{0, 1}, {10, 5.5}, {20, 1}, {30, 7.75}};
    const QPainterPath fill = SparklinePainter::fillPath(raised, 10);
    // Up from the bottom-left corner to the first point, the curves, down to the bottom, closed.
    EXPECT_EQ(QPointF(fill.elementAt(0)), QPointF(0, 10));
    EXPECT_EQ(QPointF(fill.elementAt(1)), QPointF(0, 1));
    // Counted from the end, so the check does not depend on how many elements the curves take.
    EXPECT_EQ(QPointF(fill.elementAt(fill.elementCount() - 2)), QPointF(30, 10));
    EXPECT_EQ(QPointF(fill.elementAt(fill.elementCount() - 1)), QPointF(0, 10));
}

TEST_F(DashboardFiguresTest, FormatsGigabytesAtTheDecimalAndTerabyteBoundaries) {
    const struct {
        double gb;
        const char *text;
    } cases[] = {
        {0, "0.00 GB"},     {9.5, "9.50 GB"},    {9.99, "9.99 GB"},     {10, "10.0 GB"},
        {37.42, "37.4 GB"}, {999.9, "999.9 GB"}, {999.99, "1000.0 GB"}, {1000, "1 TB"},
        {1000.5, "1.0 TB"}, {1234, "1.2 TB"},    {1500, "1.5 TB"},      {2000, "2 TB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SessionCard::_fmtGb(c.gb), QString::fromLatin1(c.text)) << c.gb;
}

TEST_F(DashboardFiguresTest, TheUsageRingTurnsToTheAccentAboveEightyFivePercent) {
    // The bound itself is still green; the accent needs more than 0.85.
    EXPECT_EQ(SessionCard::ringColour(0.85), AppPalette::current().success);
    EXPECT_EQ(SessionCard::ringColour(0.8501), accentRed());
    SessionCard card;
    // Usage over the limit would give 1.2. The fraction is held at 1.0, so the ring is at most
    // full.
    card.setUsage(120, 100);
    EXPECT_EQ(card.fraction(), 1.0);
    EXPECT_EQ(card.limitText(), QStringLiteral("of 100.0 GB"));
    // A limit of 0 means no limit: the fraction is 0 rather than a division by zero, and the
    // limit's text names the plan.
    card.setUsage(12, 0);
    EXPECT_FALSE(card.hasLimit());
    EXPECT_EQ(card.fraction(), 0.0);
    EXPECT_EQ(card.limitText(), QStringLiteral("Unlimited plan"));
    EXPECT_EQ(card.amountText(), QStringLiteral("12.0 GB"));
}

// Values and suffixes are matched with the rows by position: kill switch, DNS, IPv6, WebRTC.
struct SecurityCase {
    const char *name;
    SecurityCardModel model;
    const char *values[4];
    const char *suffixes[4]; // after the base text: "" for none
};

TEST_F(DashboardFiguresTest, SecurityRowsFollowTheConnectionAndTheSplitTunnel) {
    const char *limited = "\n\nLimited by Split Tunnel";
    const char *connect = "\n\nConnect to activate";
    // The kill switch follows its own flag whatever the connection does, and never gets a suffix.
    // The other three need a full connection; with an error the split tunnel no longer matters.
    // When only selected programs use the tunnel, IPv6 is partial and the other two are off, with
    // the suffix of an unconnected row.
    const SecurityCase cases[] = {
        {"disconnected, kill switch on",
         {VpnStatus::disconnected, true, SplitTunnelMode::bypassSelected, false},
         {"On", "Off", "Off", "Off"},
         {"", connect, connect, connect}},
        {"connecting counts as not connected",
         {VpnStatus::connecting, false, SplitTunnelMode::bypassSelected, false},
         {"Off", "Off", "Off", "Off"},
         {"", connect, connect, connect}},
        {"connected, bypass without effect",
         {VpnStatus::connected, false, SplitTunnelMode::bypassSelected, false},
         {"Off", "On", "On", "On"},
         {"", "", "", ""}},
        {"connected, bypass with effect",
         {VpnStatus::connected, true, SplitTunnelMode::bypassSelected, true},
         {"On", "Partial", "Partial", "Partial"},
         {"", limited, limited, limited}},
        {"connected, only selected",
         {VpnStatus::connected, true, SplitTunnelMode::onlySelected, true},
         {"On", "Off", "Partial", "Off"},
         {"", connect, limited, connect}},
        {"error",
         {VpnStatus::error, false, SplitTunnelMode::onlySelected, true},
         {"Off", "Off", "Off", "Off"},
         {"", connect, connect, connect}},
    };
    const char *titles[] = {"Kill Switch", "DNS Protection", "IPv6 Protection", "WebRTC Protection"};
    const char *bases[] = {
        "If the tunnel drops, the firewall blocks outbound traffic until you reconnect.",
        "DNS queries resolve through the tunnel, so your provider cannot see them.",
        "The tunnel is IPv4-only and IPv6 lookups are disabled, which closes the most common leak.",
        "All traffic including WebRTC goes through the tunnel, and UDP/443 is blocked."};
    for (const SecurityCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = SecurityCard::rows(c.model, en);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(rows[i].title, QString::fromLatin1(titles[i]));
            EXPECT_EQ(rows[i].value, QString::fromLatin1(c.values[i]));
            // Partial counts as active; only Off does not.
            EXPECT_EQ(rows[i].active, QString::fromLatin1(c.values[i]) != QLatin1String("Off"));
            // The whole text is compared, so a missing or doubled suffix fails as well as a wrong
            // one.
            EXPECT_EQ(rows[i].tooltip, QString::fromLatin1(bases[i]) + QString::fromLatin1(c.suffixes[i]));
        }
    }
    // The same model as the case of a bypass with effect, so the second row must be partial and
    // carry the limited suffix in Persian too.
    const auto persian =
        SecurityCard::rows({VpnStatus::connected, true, SplitTunnelMode::bypassSelected, true}, fa);
    EXPECT_EQ(persian[1].value, QStringLiteral("جزئی"));
    EXPECT_TRUE(persian[1].tooltip.endsWith(QStringLiteral("\n\nمحدود شده با تونل تفکیکی")));
    // The joins inside the Persian words are zero-width non-joiners, written as escapes because
    // they cannot be seen in the source. Leaving one out makes the strings unequal though they may
    // look alike.
    EXPECT_EQ(
        persian[1].tooltip,
        QStringLiteral("درخواست\u200cهای DNS از داخل تونل پاسخ داده می\u200cشوند، پس اپراتور شما آن\u200cها "
                       "را نمی\u200cبیند.\n\nمحدود شده با تونل تفکیکی"));
}

} // namespace
