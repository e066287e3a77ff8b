#pragma once

#include <functional>
#include <memory>

// Keeps every thread of Qt's global thread pool busy until it is let go, so that work handed to
// the pool meanwhile (a read of the preferences file) is still on its way at a chosen moment. On
// a loaded machine a pool thread can otherwise finish that work before the code that handed it
// over gets to wait for it, and the wait then never suspends.
class HeldThreadPool {
public:
    // Waits (at most 30 s) until every thread of the pool runs one of its holders.
    HeldThreadPool();
    // Lets go, when the test has not.
    ~HeldThreadPool();
    HeldThreadPool(const HeldThreadPool &) = delete;
    HeldThreadPool &operator=(const HeldThreadPool &) = delete;

    // Whether every thread of the pool was taken.
    bool isHeld() const { return _held; }
    void letGo();

    // Runs the work with every thread of the pool held, and says whether it finished without
    // them. Work that hands pieces to the pool and waits for them (Qt's parallel fills) would
    // wait for good; a guard lets the pool go after this long, and the answer is then no.
    static bool runsWithoutThePool(const std::function<void()> &work, int patienceMs = 20000);

private:
    struct Holders;
    // Shared with the holders, which may still be on their way out of their wait after this object
    // is gone.
    std::shared_ptr<Holders> _holders;
    int _threads;
    bool _held = false;
    bool _letGo = false;
};
