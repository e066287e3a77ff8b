#pragma once

#include "ui/locale_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AuthFailure;
class AuthPageHeader;
class AuthShell;
class QVBoxLayout;

// What the sign-in, registration and password-reset pages share: the frame around the form, the
// header at the top of the form with the page's error message, and the texts, set again whenever
// the theme controller notifies (language, accent or mode changed). A page adds its controls to
// formColumn() below the header, then calls _finishForm().
class AuthPage : public QWidget {
    Q_OBJECT
public:
    const std::optional<QString> &errorMessage() const { return _error; }
    AuthShell *shell() const { return _shell; }
    AuthPageHeader *header() const { return _header; }

protected:
    AuthPage(LocaleController *locale, QWidget *parent);

    // The form widget and its column, which holds the header so far.
    QWidget *form() const { return _form; }
    QVBoxLayout *formColumn() const { return _column; }
    // Puts the form in the frame (compact on the registration and password-reset pages) and sets
    // the texts the first time.
    void _finishForm(bool compact);
    // Sets every text of the page in the current language.
    virtual void _retranslate() = 0;
    void _setError(std::optional<QString> message);
    // Shows a request's failure, if there was one, in the current language; true when there was.
    bool _showFailure(const std::optional<AuthFailure> &failure);

    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    QPointer<LocaleController> _locale;

private:
    QWidget *_form;
    QVBoxLayout *_column;
    AuthPageHeader *_header;
    AuthShell *_shell = nullptr;
    std::optional<QString> _error;
};
