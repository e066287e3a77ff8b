#pragma once

#include <QAbstractButton>

class HoverAnimation;

// A check box with its label on one line, cut with an ellipsis; a press anywhere on the box or
// the label flips it. Ticked, the box takes the accent.
class AuthCheckBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit AuthCheckBox(QWidget *parent = nullptr);

    void setLabel(const QString &label);
    const QString &label() const { return _label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {24, 24}; }
    // Where the box itself is drawn.
    QRect boxRect() const { return QRect(0, (height() - kBox) / 2, kBox, kBox); }

    static constexpr int kBox = 18;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _label;
    HoverAnimation *_hover;
};
