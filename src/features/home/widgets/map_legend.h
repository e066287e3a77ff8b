#pragma once

#include <QWidget>

// The map card's key to the marker colours: "Server Status" over Healthy, Busy and Full, each
// with a dot in the colour the markers of that health have.
class MapLegend : public QWidget {
    Q_OBJECT
public:
    explicit MapLegend(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
};
