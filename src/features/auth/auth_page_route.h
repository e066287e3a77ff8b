#pragma once

class QWidget;

// How one sign-in page opens another: pushed on the navigator with the sign-in pages' own
// transition (in over 420 ms, back over 360 ms, both pages moving), and popped to go back.
class AuthPageRoute {
public:
    AuthPageRoute() = delete;

    // Opens the page above the one that holds context; false when context is not on a navigator
    // (the page is then deleted).
    static bool push(const QWidget *context, QWidget *page);
    // Closes the page that holds context.
    static void pop(const QWidget *context);
};
