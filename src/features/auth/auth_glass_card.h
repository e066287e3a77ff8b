#pragma once

#include <QPointer>
#include <QWidget>

class AuthBackdrop;

// The frosted card that holds a sign-in page's form: the blurred backdrop that lies behind it,
// a dark tint and a faint light border.
class AuthGlassCard : public QWidget {
    Q_OBJECT
public:
    AuthGlassCard(AuthBackdrop *backdrop, QWidget *parent = nullptr);

    static constexpr int kMaxWidth = 420;
    static constexpr double kRadius = 24;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<AuthBackdrop> _backdrop;
};
