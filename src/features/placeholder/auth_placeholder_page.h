#pragma once

#include <QString>
#include <QWidget>

// PLACEHOLDER: stands for the registration and password-reset pages until those screens are
// built. It sits in the sign-in frame, names the page it stands for (and the e-mail it was
// handed) and goes back, so the sign-in page's links and transition can be seen and tested.
class AuthPlaceholderPage : public QWidget {
    Q_OBJECT
public:
    AuthPlaceholderPage(QString name, QString initialEmail, QWidget *parent = nullptr);

    const QString &initialEmail() const { return _initialEmail; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_shell;
    QString _initialEmail;
};
