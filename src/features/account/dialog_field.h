#pragma once

#include <QLineEdit>
#include <QWidget>

// A single-line password field of the account dialogs: the characters shown as "•", the label as
// the hint inside the empty field, a rounded box that lights up in the accent while focused.
class DialogField : public QWidget {
    Q_OBJECT
public:
    DialogField(QString label, QWidget *parent = nullptr);

    QLineEdit *input() const { return _input; }
    QString text() const { return _input->text(); }
    const QString &label() const { return _label; }

    QSize sizeHint() const override { return {320, 46}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _applyLook();

    QString _label;
    QLineEdit *_input;
    bool _dark = true;
};
