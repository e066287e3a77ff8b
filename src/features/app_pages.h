#pragma once

class LocaleController;
class QWidget;

// The two first pages, made by the screens that own them: the root view and the pages that move
// between sign-in and home ask for them here, so the shell does not depend on the screens.
QWidget *createLoginPage(LocaleController *locale);
QWidget *createHomePage(LocaleController *locale);
