#pragma once

#include <QAbstractButton>

class HoverAnimation;

// The eye button at the end of a password field: an eye while the text is hidden, a crossed-out
// eye while it is shown. A press flips it; the page decides what the field shows.
class AuthVisibilityButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AuthVisibilityButton(QWidget *parent = nullptr);

    void setVisibleText(bool visible);
    bool visibleText() const { return _visible; }
    QString iconName() const;
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Its name for assistive technology: what a press does, in the page's language.
    void _describe();

    HoverAnimation *_hover;
    bool _visible = false;
};
