#pragma once

#include <QWidget>

class CaptionButton;

// Minimise and close, side by side, as narrow as they are.
class WindowCaptionControls : public QWidget {
    Q_OBJECT
public:
    explicit WindowCaptionControls(QWidget *parent = nullptr);

    CaptionButton *minimizeButton() const { return _minimize; }
    CaptionButton *closeButton() const { return _close; }
    QSize sizeHint() const override;

private:
    CaptionButton *_minimize;
    CaptionButton *_close;
};
