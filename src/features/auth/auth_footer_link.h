#pragma once

#include <QWidget>

#include <functional>

class AuthTextButton;
class AuthTextLabel;

// The centred row under a sign-in form: a question and a text button in the accent; the two
// wrap onto separate lines when they do not fit side by side.
class AuthFooterLink : public QWidget {
    Q_OBJECT
public:
    explicit AuthFooterLink(std::function<void()> action, QWidget *parent = nullptr);

    void setTexts(const QString &question, const QString &link);
    AuthTextLabel *question() const { return _question; }
    AuthTextButton *link() const { return _link; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _place();
    bool _fitsOnOneLine(int width) const;

    AuthTextLabel *_question;
    AuthTextButton *_link;
};
