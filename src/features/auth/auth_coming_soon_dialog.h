#pragma once

#include <QWidget>

class AuthTextButton;
class AuthTextLabel;

// "Coming soon" for the social sign-in tiles: a title, one sentence and "OK" in the accent, on
// the sign-in palette's dialog colour. Shown with AppDialog; "OK" closes it.
class AuthComingSoonDialog : public QWidget {
    Q_OBJECT
public:
    explicit AuthComingSoonDialog(bool persian, QWidget *parent = nullptr);

    AuthTextLabel *title() const { return _title; }
    AuthTextLabel *message() const { return _message; }
    AuthTextButton *okButton() const { return _ok; }

    static constexpr int kWidth = 380;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AuthTextLabel *_title;
    AuthTextLabel *_message;
    AuthTextButton *_ok;
};
