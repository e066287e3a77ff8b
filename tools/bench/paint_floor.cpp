// What any Qt window costs to animate on a display: a bare window repainting one 64-pixel square
// so many times a second, with nothing else to do. Home/IdleCpu prints it beside the program's
// figures, for the share of theirs that no drawing of the program's own can save.
//
// zelmo_paint_floor [-platform xcb] FRAMES_A_SECOND SECONDS: prints the process's CPU over the
// seconds, in percent of one core, after a second to settle.
#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

class Square : public QWidget {
protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(),
                         (++_frames % 2) != 0 ? QColor(0x20, 0x40, 0x80) : QColor(0x80, 0x40, 0x20));
    }

private:
    int _frames = 0;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const int fps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    Square window;
    window.resize(1280, 800);
    window.show();
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    frames.setInterval(1000 / fps);
    QObject::connect(&frames, &QTimer::timeout, &window, [&window] { window.update(300, 200, 64, 64); });
    frames.start();
    double start = 0;
    QElapsedTimer wall;
    QTimer::singleShot(1000, &app, [&] {
        start = processSeconds();
        wall.start();
    });
    QTimer::singleShot(1000 + seconds * 1000, &app, [&] {
        std::printf("%.3f\n", (processSeconds() - start) / (double(wall.nsecsElapsed()) / 1e9) * 100);
        app.quit();
    });
    return app.exec();
}
