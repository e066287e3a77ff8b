#pragma once

#include <windows.h>

// The guard that keeps one host running per signed-in user.
class SingleInstance {
public:
    // Takes the guard. When another instance holds it, wakes that instance's window (when it
    // has one yet) and waits up to 10 s for the guard: an elevated restart starts its new
    // process just before the old one ends.
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // False when another instance still runs; this one then ends.
    bool IsFirst() const { return _first; }

private:
    HANDLE _mutex = nullptr;
    bool _first = true;
};
