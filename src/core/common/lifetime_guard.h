#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

// What a coroutine waits for (a reply, a file read on a worker thread, a timer, a child program)
// finishes on its own, whoever started the wait, and then resumes the coroutine: a member
// coroutine may wake on an object that is gone. It takes a guard before its first co_await and
// asks it after each one, before it touches a member or emits:
//
//     const LifetimeGuard self(this);
//     const QString stored = co_await Preferences::getLocale();
//     if (!self)
//         co_return;
//
// A QObject is followed through QPointer. Any other owner holds a LifetimeToken member and hands
// that to the guard; the token's end is the owner's end.
class LifetimeToken {
public:
    LifetimeToken() = default;
    // A copy of the owner is another owner with a life of its own.
    LifetimeToken(const LifetimeToken &) : LifetimeToken() {}
    LifetimeToken &operator=(const LifetimeToken &) { return *this; }

private:
    friend class LifetimeGuard;
    std::shared_ptr<const bool> _life = std::make_shared<const bool>(true);
};

class LifetimeGuard {
public:
    explicit LifetimeGuard(QObject *owner) : _object(owner), _followsObject(true) {}
    explicit LifetimeGuard(const LifetimeToken &owner) : _token(owner._life) {}

    // Whether the owner still exists.
    bool alive() const { return _followsObject ? !_object.isNull() : !_token.expired(); }
    explicit operator bool() const { return alive(); }

private:
    QPointer<QObject> _object;
    std::weak_ptr<const bool> _token;
    bool _followsObject = false;
};
