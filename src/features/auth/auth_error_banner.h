#pragma once

#include <QWidget>

// A full-width box tinted with the accent: an error icon and the message in the accent, wrapping
// as needed, right to left in Persian.
class AuthErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit AuthErrorBanner(QWidget *parent = nullptr);

    void setMessage(const QString &message);
    const QString &message() const { return _message; }
    bool rightToLeft() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString _message;
};
