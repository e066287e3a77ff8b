#pragma once

#include <QWidget>

// What the window shows while the language, the theme and the session are being read: the
// window's colour with a progress indicator in the accent.
class SplashPage : public QWidget {
    Q_OBJECT
public:
    explicit SplashPage(QWidget *parent = nullptr);

    QColor backgroundColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_spinner;
};
