#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class WindowCaptionControls;

// Whether the window has no system caption of its own, so the app draws its caption buttons and
// drag areas. False at load; the start-up sets it once the window-management plugin is ready and
// it is never cleared.
bool windowChromeActive();
void setWindowChromeActive(bool active);

// The number of open panels that cover the window's top-right corner; the caption buttons show
// only while it is 0. Process-wide: the panels that push it live on different pages.
class CaptionSuppression : public QObject {
    Q_OBJECT
public:
    static CaptionSuppression &instance();
    int depth() const { return _depth; }

signals:
    void depthChanged(int depth);

private:
    friend class WindowChrome;
    int _depth = 0;
};

// The app's own minimise and close buttons over every route and dialog, on a backing box in
// the window's colour. Nothing of it is drawn while the chrome is inactive: the content then
// fills the window as it is.
class WindowChrome : public QWidget {
    Q_OBJECT
public:
    explicit WindowChrome(QWidget *content, QWidget *parent = nullptr);
    ~WindowChrome() override;

    QWidget *content() const { return _content; }
    // The caption row, or null while the chrome is inactive (for tests and screenshots).
    WindowCaptionControls *captionControls() const { return _controls; }

    // Adds one panel that hides the caption buttons; gives the depth before the push.
    static int pushCaptionSuppression();
    // Removes one; a pop at 0 does nothing.
    static void popCaptionSuppression();
    static int suppressCaptionDepth() { return CaptionSuppression::instance().depth(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void _layoutChildren();
    void _applyDepth(int depth);

    QPointer<QWidget> _content;
    WindowCaptionControls *_controls = nullptr;
    QMetaObject::Connection _depthWatch;
    bool _active;
};
