#pragma once

#include <QWidget>

class AuthTextLabel;

// The last step of a password reset: a check-circle in the app palette's success colour of the
// current mode (the one thing on the sign-in pages that follows light or dark mode) beside the
// confirmation message, which runs right to left when it is Persian.
class PasswordResetConfirmation : public QWidget {
    Q_OBJECT
public:
    explicit PasswordResetConfirmation(QWidget *parent = nullptr);

    void setMessage(const QString &message);
    AuthTextLabel *message() const { return _message; }
    QColor iconColour() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    static constexpr int kIconSize = 22;
    static constexpr int kGap = 12;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    AuthTextLabel *_message;
};
