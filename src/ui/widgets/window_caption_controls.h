#pragma once

#include "ui/widgets/caption_button.h"

#include <QWidget>

// Minimise and close, side by side, as narrow as they are.
class WindowCaptionControls : public QWidget {
    Q_OBJECT
public:
    explicit WindowCaptionControls(QWidget *parent = nullptr);

    CaptionButton *minimizeButton() const { return _minimize; }
    CaptionButton *closeButton() const { return _close; }
    QSize sizeHint() const override;
    // The width they cover at the window's top-right corner, which pages keep free.
    static constexpr int kWidth = 2 * CaptionButton::kSize.width();

private:
    CaptionButton *_minimize;
    CaptionButton *_close;
};
