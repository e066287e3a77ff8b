#pragma once

#include <QWidget>

// The product logo at a given size: the dark-mode picture on a dark theme, the light one
// otherwise, scaled to fit and smoothly filtered.
class ZelmoLogo : public QWidget {
    Q_OBJECT
public:
    explicit ZelmoLogo(double size, QWidget *parent = nullptr);

    // The picture it shows in the current mode.
    static QString picturePath();
    static QString picturePath(bool dark);
    // Always the dark-mode picture, for pages that stay dark in either mode.
    void setForceDark(bool forceDark);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _size;
    bool _forceDark = false;
};
