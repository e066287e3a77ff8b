#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;

// The app's standard dialog card: a title, optional content text, optional extra content widget
// and a row of buttons at the bottom right, on the surface colour with the outline border and a
// 14 px corner radius. Show it with AppDialog::show; by default a button closes the dialog with
// its result, unless it has an action of its own.
class AlertCard : public QWidget {
    Q_OBJECT
public:
    enum class ButtonRole { primary, secondary, destructive };
    struct Button {
        QString text;
        ButtonRole role = ButtonRole::secondary;
        QVariant result;
        // Runs instead of closing the dialog when set.
        std::function<void()> action;
        // An icon of the bundled set before the text, in the text's colour; none when empty.
        QString icon;
    };

    AlertCard(QString title, QString content, std::vector<Button> buttons, QWidget *extra = nullptr,
              int width = 440);

    QString title() const { return _title; }
    QString contentText() const { return _content; }
    // The buttons in order, for tests.
    QList<QPushButton *> buttons() const { return _buttonWidgets; }
    QPushButton *buttonWithText(const QString &text) const;
    void setButtonsEnabled(bool enabled);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _style();
    double _textHeight() const;

    QString _title;
    QString _content;
    QWidget *_extra;
    int _width;
    QList<QPushButton *> _buttonWidgets;
    std::vector<Button> _buttons;
};
