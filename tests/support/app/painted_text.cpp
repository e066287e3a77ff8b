/*
 * Runs painting code against a paint device that has a size but no pixels, and returns the text
 * and ellipses it drew. QPainter asks the device for its engine and metrics, then sends drawing
 * calls to the engine, which adds them to a Painting owned by the calling function. Positions are
 * stored in device coordinates, so items drawn under different transforms can be compared.
 */
#include "support/app/painted_text.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

namespace test {

namespace {

// Records text and ellipses and draws nothing.
class TextRecordingEngine : public QPaintEngine {
public:
    // Claiming all features makes QPainter pass operations on as they are instead of emulating
    // them, so transforms still have to be applied when recording.
    explicit TextRecordingEngine(Painting &painting)
        : QPaintEngine(QPaintEngine::AllFeatures), _painting(painting) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawEllipse(const QRectF &rect) override {
        _painting.ellipses.append(painter()->deviceTransform().mapRect(rect));
    }
    void drawTextItem(const QPointF &origin, const QTextItem &item) override {
        const QTransform device = painter()->deviceTransform();
        // The origin lies on the baseline, so the top is one ascent above it: origin (10, 50),
        // width 30, ascent 12 and descent 4 give a box at (10, 38) of 30x16.
        const QRectF box(origin.x(), origin.y() - item.ascent(), item.width(),
                         item.ascent() + item.descent());
        _painting.runs.append({item.text(), device.map(origin), device.mapRect(box)});
    }

private:
    Painting &_painting;
};

class TextRecordingDevice : public QPaintDevice {
public:
    TextRecordingDevice(const QSize &size, Painting &painting) : _size(size), _engine(painting) {}
    QPaintEngine *paintEngine() const override { return &_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return _size.width();
        case PdmHeight:
            return _size.height();
        case PdmWidthMM:
            // At 96 dots per inch 960 pixels are 254 mm. Multiplying first keeps the integer
            // division from losing more than the final fraction.
            return _size.width() * 254 / 960;
        case PdmHeightMM:
            return _size.height() * 254 / 960;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize _size;
    // Mutable because paintEngine() is const but must hand out a non-const pointer.
    mutable TextRecordingEngine _engine;
};

} // namespace

Painting paintedOn(const QSize &size, const std::function<void(QPainter &)> &paint) {
    // Declared before the device, whose engine keeps a reference to it.
    Painting painting;
    TextRecordingDevice device(size, painting);
    QPainter painter(&device);
    paint(painter);
    painter.end();
    return painting;
}

Painting paintedBy(QWidget *widget) {
    Painting painting;
    TextRecordingDevice device(widget->size(), painting);
    // An empty region means the whole widget. Passing only DrawChildren leaves out the window
    // background but includes child widgets.
    widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return painting;
}

} // namespace test
