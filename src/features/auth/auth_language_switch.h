#pragma once

#include <QAbstractButton>
#include <QPointer>

class HoverAnimation;
class LocaleController;

// A square chip with the code of the current language ("FA" or "EN", always left to right); a
// press switches to the other language.
class AuthLanguageSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit AuthLanguageSwitch(LocaleController *locale, QWidget *parent = nullptr);

    QString code() const;
    QSize sizeHint() const override { return {kSide, kSide}; }
    static constexpr int kSide = 40;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Its name for assistive technology, in the language it shows.
    void _describe();

    QPointer<LocaleController> _locale;
    HoverAnimation *_hover;
};
