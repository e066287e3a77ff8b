#pragma once

#include <QString>

class LocaleController;
class QWidget;

// The sign-in pages that the sign-in page opens, made by the screens that own them.
QWidget *createRegisterPage(LocaleController *locale);
// initialEmail fills the reset page's e-mail field.
QWidget *createForgotPasswordPage(LocaleController *locale, const QString &initialEmail);
