#pragma once

#include <QWidget>

// A neutral line, the label, and a second line; the lines share the remaining width equally.
class AuthDivider : public QWidget {
    Q_OBJECT
public:
    explicit AuthDivider(QWidget *parent = nullptr);

    void setLabel(const QString &label);
    const QString &label() const { return _label; }
    bool rightToLeft() const;
    QSize sizeHint() const override { return {356, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _label;
};
