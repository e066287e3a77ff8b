#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

// How a web address reaches the user's default browser. The process holds one opener: the app
// installs the desktop's own at start-up (QDesktopServices lives in QtGui, which this library
// does not link), and tests install one that records what it is given. Until one is installed,
// the desktop's opener program is started as a child process with the address as its only
// argument, never through a command interpreter, so no character of it is taken as syntax.
class BrowserOpener {
public:
    // Gives true when the browser was started; may also fail by throwing.
    using Opener = std::function<QCoro::Task<bool>(QString url)>;

    BrowserOpener() = delete;

    // Replaces the process-wide opener; an empty function brings back the default one.
    static void install(Opener opener);

    // Hands the address, unchanged, to the installed opener (or the default one).
    static QCoro::Task<bool> open(QString url);

    // The default: "xdg-open" with the address as one argument, true when it ends with exit code
    // 0. On Windows there is no such program; the app installs the shell's open verb instead, and
    // without it this gives false.
    static QCoro::Task<bool> _openWithDesktopProgram(QString url);
};
