#pragma once

#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

// How a pushed page comes in and goes out.
enum class RouteTransition {
    none,
    // The sign-in pages' transition: the new page slides in from 4.5 % of its width to the right
    // and fades in over 420 ms while the page below moves 3 % to the left and dims to 86 %;
    // popping reverses it over 360 ms. Both pages animate.
    authPage,
};

// The frame's stack of pages. Only the top page is shown (and takes input); the ones below keep
// their state. replace() swaps the whole stack (splash → sign-in → home and back on sign-out),
// replaceTop() swaps only the top route (registration leading to home keeps the sign-in page
// beneath).
class AppNavigator : public QWidget {
    Q_OBJECT
public:
    explicit AppNavigator(QWidget *parent = nullptr);

    static AppNavigator *of(const QWidget *context);

    QList<QWidget *> pages() const;
    QWidget *top() const;
    bool animating() const { return _animation.state() == QAbstractAnimation::Running; }

    void replace(QWidget *page);
    void replaceTop(QWidget *page);
    void push(QWidget *page, RouteTransition transition = RouteTransition::none);
    // Removes the top page; does nothing with one page left.
    void pop();
    // Removes this page wherever it stands.
    void remove(QWidget *page);

    static constexpr int kPushMs = 420;
    static constexpr int kPopMs = 360;
    static constexpr double kOwnSlide = 0.045;
    static constexpr double kCoveredSlide = 0.03;
    static constexpr double kCoveredOpacity = 0.86;

signals:
    void topChanged(QWidget *top);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Route {
        QPointer<QWidget> page;
        RouteTransition transition;
    };
    void _finishAnimation();
    void _layout();
    void _animate(QWidget *incoming, QWidget *outgoing, bool forward, int durationMs);

    QList<Route> _routes;
    QVariantAnimation _animation;
    QPointer<QWidget> _incoming;
    QPointer<QWidget> _outgoing;
    QPointer<QWidget> _removeAfter;
    bool _forward = true;
};
