// The fonts, icons and pictures the app library carries as resources.
#include "ui/app_fonts.h"
#include "ui/widgets/svg_icon.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// Gives plain file names in name order, without the folder. A folder that does not exist gives an
// empty list, so callers have to check the count or that the list is not empty.
QStringList filesIn(const QString &folder, const QStringList &patterns) {
    return QDir(folder).entryList(patterns, QDir::Files, QDir::Name);
}

// Stops at the first pixel that is not fully transparent. Colour plays no part, so the image must
// have been filled with transparent before drawing.
bool hasInk(const QImage &image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// Each file is loaded by itself and must report the family the table names, so one damaged or
// misnamed weight is not hidden by the others in its folder.
TEST(BundledAssets, EveryFontFileLoadsAsItsFamilyWithItsLicence) {
    const struct {
        const char *folder;
        const char *family;
        // The exact number of font files, so that a file lost from the resources fails the test,
        // and so does one added without a change here.
        int files;
    } families[] = {
        {"inter", "Inter", 5},
        {"vazirmatn", "Vazirmatn", 4},
        {"jetbrains-mono", "JetBrains Mono", 3},
    };
    for (const auto &expected : families) {
        const QString folder = QStringLiteral(":/assets/fonts/") + QLatin1String(expected.folder);
        SCOPED_TRACE(folder.toStdString());
        EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/OFL.txt")));
        const QStringList files = filesIn(folder, {QStringLiteral("*.otf"), QStringLiteral("*.ttf")});
        EXPECT_EQ(files.size(), expected.files);
        for (const QString &file : files) {
            SCOPED_TRACE(file.toStdString());
            const int id = QFontDatabase::addApplicationFont(folder + u'/' + file);
            // addApplicationFont gives -1 for a file it cannot load. The test stops there, since
            // the family lookup below needs a valid id.
            ASSERT_GE(id, 0);
            EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(QLatin1String(expected.family)));
        }
    }
}

TEST(BundledAssets, RegisteringTheBundledFontsMakesEveryFamilyAvailable) {
    EXPECT_TRUE(AppFonts::registerBundledFonts());
    // Called twice on purpose: registering again must report success too.
    EXPECT_TRUE(AppFonts::registerBundledFonts());
    const QStringList available = QFontDatabase::families();
    for (const char *family : {"Inter", "Vazirmatn", "JetBrains Mono"})
        EXPECT_TRUE(available.contains(QLatin1String(family))) << family;
    // Vazirmatn is the counter-example: it shows that the fixed-pitch answer tells the families
    // apart.
    EXPECT_TRUE(QFontDatabase::isFixedPitch(QStringLiteral("JetBrains Mono")));
    EXPECT_FALSE(QFontDatabase::isFixedPitch(QStringLiteral("Vazirmatn")));
}

TEST(BundledAssets, TheIconsTheScreensNameAreThere) {
    // Checked in both directions: each name needs a file, and the folder may hold no svg file that
    // is not named here. An icon added to the resources therefore needs an entry in this list.
    const char *names[] = {
        "minus",
        "close",
        "information-outline",
        "check-circle-outline",
        "alert-circle-outline",
        "alert-outline",
        "shield-lock-outline",
        "shield-check-outline",
        "lock-outline",
        "lock-open-variant-outline",
        "earth",
        "web",
        "power",
        "play",
        "pin-outline",
        "map-marker-outline",
        "account-outline",
        "account-circle-outline",
        "palette-outline",
        "magnify",
        "refresh",
        "sort",
        "logout",
        "link-variant",
        "link-variant-off",
        "lightning-bolt",
        "email-outline",
        "at",
        "eye-outline",
        "eye-off-outline",
        "keyboard-outline",
        "infinity",
        "bell-outline",
        "bell-off-outline",
        "bullhorn-outline",
        "check-all",
        "cloud-off-outline",
        "content-copy",
        "dots-horizontal",
        "dots-vertical",
        "calendar-outline",
        "calendar-check-outline",
        "cog-outline",
        "folder-outline",
        "monitor",
        "laptop",
        "cellphone",
        "desktop-classic",
        "application-outline",
        "call-split",
        "source-branch",
        "block-helper",
        "speedometer",
        "download",
        "upload",
        "ip-network-outline",
        "dns-outline",
        "file-document-outline",
        "check-circle",
        "form-textbox-password",
        "sync",
        "search-web",
        "wifi",
        "signal-cellular-3",
        "star",
        "star-outline",
        "chevron-left",
        "chevron-right",
        "chevron-down",
        "arrow-left",
        "plus",
        "delete-outline",
        "crosshairs-gps",
        "plus-circle-outline",
        "minus-circle-outline",
        "map-search-outline",
        "update",
        "information",
        "send",
        "google",
        "apple",
        "microsoft-windows",
        "github",
        "theme-light-dark",
        "translate",
        "key-outline",
        "timer-outline",
        "chart-line",
        "tools",
        "view-dashboard-outline",
        "format-list-bulleted",
        "server-network",
        "check",
        "alert-circle",
        "help-circle-outline",
        "devices",
        "credit-card-outline",
        "receipt-text-outline",
    };
    for (const char *name : names) {
        const QString path = QStringLiteral(":/assets/icons/%1.svg").arg(QLatin1String(name));
        EXPECT_TRUE(QFile::exists(path)) << name;
    }
    // Once each name is known to have a file, equal counts mean there are no unlisted icons. This
    // works only while no name is listed twice.
    EXPECT_EQ(filesIn(QStringLiteral(":/assets/icons"), {QStringLiteral("*.svg")}).size(),
              int(std::size(names)));
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/assets/icons/LICENSE")));
}

// Every icon is read by the app's own path reader (the Windows build has no SVG engine) and
// draws what an SVG engine draws from it: a few edge pixels may differ by the curves' rounding.
TEST(BundledAssets, EveryIconParsesAndDrawsAsAnSvgEngineDraws) {
    const QStringList icons = filesIn(QStringLiteral(":/assets/icons"), {QStringLiteral("*.svg")});
    // Without this, an empty folder would skip the loop and the test would pass with nothing
    // checked.
    ASSERT_FALSE(icons.isEmpty());
    // Four pixels for each unit of the 24-unit view box, so 9216 pixels are compared per icon.
    constexpr int kSide = 96;
    for (const QString &icon : icons) {
        SCOPED_TRACE(icon.toStdString());
        const QString path = QStringLiteral(":/assets/icons/") + icon;
        const SvgIcon parsed = SvgIcon::load(path);
        ASSERT_FALSE(parsed.isEmpty());
        // The shared 24 by 24 box makes both drawings fill the square at the same scale, which the
        // comparison by pixel relies on.
        EXPECT_EQ(parsed.viewBox(), QRectF(0, 0, 24, 24));

        QImage ours(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
        ours.fill(Qt::transparent);
        QPainter painter(&ours);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour does not matter to the comparison, which looks at alpha only.
        parsed.paint(painter, QRectF(0, 0, kSide, kSide), Qt::black);
        painter.end();
        EXPECT_TRUE(hasInk(ours));

        QSvgRenderer renderer(path);
        // An invalid reference would draw nothing and make the comparison meaningless, so the test
        // stops here.
        ASSERT_TRUE(renderer.isValid());
        QImage reference(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
        reference.fill(Qt::transparent);
        QPainter referencePainter(&reference);
        referencePainter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&referencePainter, QRectF(0, 0, kSide, kSide));
        referencePainter.end();

        int different = 0;
        int inked = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int a = qAlpha(ours.pixel(x, y));
                const int b = qAlpha(reference.pixel(x, y));
                // Ink is counted in the reference, not in the app's own drawing, so a faulty
                // drawing cannot widen its own tolerance.
                inked += b > 0 ? 1 : 0;
                // A pixel differs when its coverage is off by more than 64 of 255, about a
                // quarter; smaller gaps pass as rounding at the edges.
                different += std::abs(a - b) > 64 ? 1 : 0;
            }
        // One pixel in a hundred inked ones may differ, but at least 4 are allowed: an icon with
        // 250 inked pixels may have 4, one with 3000 may have 30.
        EXPECT_LE(different, std::max(4, inked / 100))
            << different << " of " << inked << " inked pixels differ";
    }
}

TEST(BundledAssets, PicturesLoadAtTheirSizes) {
    const struct {
        const char *path;
        QSize size;
        // Set for the logos, which are drawn over the page's own background. For the globe picture
        // only loading and size are checked.
        bool transparentCorners;
    } pictures[] = {
        {":/assets/images/zelmo_logo_dark.png", {512, 512}, true},
        {":/assets/images/zelmo_logo_light.png", {512, 512}, true},
        {":/assets/images/login_globe.png", {1600, 1000}, false},
    };
    for (const auto &expected : pictures) {
        SCOPED_TRACE(expected.path);
        const QImage image(QString::fromLatin1(expected.path));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), expected.size);
        // The points below assume a picture of 512 by 512, where 511 is the last row and column.
        // The opaque point keeps a wholly transparent picture from passing.
        if (expected.transparentCorners) {
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
            EXPECT_EQ(qAlpha(image.pixel(511, 511)), 0);
            // The shield's body, left of the globe.
            EXPECT_EQ(qAlpha(image.pixel(120, 160)), 255);
        }
    }
}

} // namespace
