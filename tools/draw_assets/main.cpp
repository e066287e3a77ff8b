// zelmo_draw_assets <folder>: draws the app's pictures and writes them into the folder (normally
// assets/images of the source tree). The pictures are committed; run this after changing a drawing.
#include "login_globe.h"
#include "logo_mark.h"
#include "png_output.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: zelmo_draw_assets <output folder>\n");
        return 2;
    }
    const QDir folder(args.at(1));
    if (!folder.exists()) {
        std::fprintf(stderr, "zelmo_draw_assets: no such folder: %s\n", qPrintable(args.at(1)));
        return 1;
    }

    const struct {
        const char *name;
        QImage image;
    } pictures[] = {
        {"zelmo_logo_dark.png", drawLogoMark(LogoBackground::Dark, 512)},
        {"zelmo_logo_light.png", drawLogoMark(LogoBackground::Light, 512)},
        {"login_globe.png", drawLoginGlobe(QSize(1600, 1000))},
    };
    for (const auto &picture : pictures) {
        const QString path = folder.filePath(QString::fromLatin1(picture.name));
        const QString error = writePng(picture.image, path);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "zelmo_draw_assets: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
