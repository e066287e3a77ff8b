#pragma once

#include <QProxyStyle>

// The theme's look for what Qt draws itself, over the platform's style: tooltips appear after
// 400 ms (Qt waits 700) as a box in the theme's tooltip colour with rounded corners.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int kToolTipDelayMs = 400;

    // Makes it the application's style once; later calls leave it in place.
    static void install();

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

private:
    explicit AppStyle(const QString &baseKey);
};
