#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// A panel that slides in from the window's right edge over a dimmed layer: the settings panel and
// the locations drawer. While it is open the window's caption buttons hide (the panel covers
// their corner). A tap on the dimmed layer closes it like its own close button: the panel slides
// out over the same time and then onClosed runs, which removes the layer. Taps on the panel reach
// only its own controls.
class SlideOverLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 220;

    SlideOverLayer(int panelWidth, double scrimAlpha, std::function<void()> onClosed,
                   QWidget *parent = nullptr);
    ~SlideOverLayer() override;

    QWidget *panel() const { return _panel; }
    // Whether the panel is open (not closing); waits check it when they come back to the view.
    bool isOpen() const { return _open; }
    // 1 while hidden beyond the right edge, 0 in place.
    double offset() const { return _offset; }

    // Slides out, then runs onClosed.
    void _close();

protected:
    // The panel surface, set once by the subclass (it becomes this layer's child).
    void setPanel(QWidget *panel);
    // A shadow cast by the panel onto the dimmed layer (none by default).
    void setPanelElevation(double elevation) { _panelElevation = elevation; }
    // The panel has moved or the layer was resized: lay out what belongs to the panel.
    virtual void panelMoved() {}

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _place();

    int _panelWidth;
    double _scrimAlpha;
    std::function<void()> _onClosed;
    QPointer<QWidget> _panel;
    QVariantAnimation _slide;
    double _offset = 1.0;
    double _panelElevation = 0;
    bool _open = true;
};

// The panel's own surface: the window colour with a border on its left side; it takes every tap,
// so none reaches the dimmed layer. `extras` paints what the owner draws on it.
class SlideOverSurface : public QWidget {
    Q_OBJECT
public:
    explicit SlideOverSurface(std::function<void(QPainter &)> extras = {}, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::function<void(QPainter &)> _extras;
};
