#pragma once

#include <QWidget>

#include <optional>

class AuthErrorBanner;
class AuthLanguageSwitch;
class AuthTextLabel;
class LocaleController;

// The top of every sign-in form: the heading with the language switch at its end, the subtitle
// and, while the page holds an error, the error banner. Heading and subtitle run right to left
// in Persian and stay on the left.
class AuthPageHeader : public QWidget {
    Q_OBJECT
public:
    AuthPageHeader(LocaleController *locale, QWidget *parent = nullptr);

    void setTexts(const QString &heading, const QString &subtitle);
    void setError(std::optional<QString> message);
    AuthTextLabel *heading() const { return _heading; }
    AuthTextLabel *subtitle() const { return _subtitle; }
    AuthLanguageSwitch *languageSwitch() const { return _switch; }
    AuthErrorBanner *errorBanner() const { return _banner; }

private:
    AuthTextLabel *_heading;
    AuthTextLabel *_subtitle;
    AuthLanguageSwitch *_switch;
    AuthErrorBanner *_banner;
    QWidget *_bannerGap;
};
