#pragma once

class LocaleController;
class QWidget;

// How a sign-in page gives way to the home screen once a session is stored: the home screen
// takes the place of the top route only (a registration page leaves the sign-in page it came
// from beneath); when another sign-in page covers the one that signed in, the signed-in user
// leaves them all. Nothing happens when the page is not on a navigator.
class AuthHomeRoute {
public:
    AuthHomeRoute() = delete;

    static void open(QWidget *page, LocaleController *locale);
};
