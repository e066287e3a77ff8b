#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QProxyStyle;

// A filled text box of the sign-in pages: the leading icon, the input filling the row and an
// optional trailing control. Focused, its border, glow and icon take the accent over 140 ms.
// The input stays left-aligned; it runs right to left in Persian. The page owns the text (the
// field only reads and writes its line edit) and decides what Enter does.
class AuthInputField : public QWidget {
    Q_OBJECT
public:
    enum class Keyboard { text, email, number };

    AuthInputField(QString icon, bool obscure = false, QWidget *trailing = nullptr,
                   Keyboard keyboard = Keyboard::text, QWidget *parent = nullptr);

    QLineEdit *input() const { return _input; }
    QString text() const { return _input->text(); }
    void setText(const QString &text) { _input->setText(text); }
    void setHint(const QString &hint);
    void setObscure(bool obscure);
    bool obscure() const { return _input->echoMode() == QLineEdit::Password; }
    void setRightToLeft(bool rightToLeft);
    bool rightToLeft() const { return _input->layoutDirection() == Qt::RightToLeft; }
    // Called when Enter is pressed in the input; none: Enter does nothing.
    void setSubmit(std::function<void()> submit) { _submit = std::move(submit); }
    QWidget *trailing() const { return _trailing; }
    // 0 unfocused … 1 focused.
    double focusValue() const { return _focus; }
    QColor borderColour() const;
    QColor iconColour() const;

    static constexpr int kHeight = 50;
    static constexpr int kFocusMs = 140;
    static constexpr char16_t kObscuringCharacter = u'\u2022';

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _applyLook();
    void _focusChanged(bool focused);

    QString _icon;
    QLineEdit *_input;
    QPointer<QWidget> _trailing;
    QProxyStyle *_style;
    std::function<void()> _submit;
    QVariantAnimation _animation;
    double _focus = 0;
};
