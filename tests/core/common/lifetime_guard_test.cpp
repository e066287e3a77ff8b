/*
 * Checks that a coroutine can tell, after a wait, whether the object it belongs to still exists.
 * The table test suspends a member coroutine on a timer, ends the owner in one of several ways,
 * then lets the timer fire and looks at whether the member was touched. QObject owners are guarded
 * through their own pointer, plain owners through a LifetimeToken member. The last test covers
 * what copying and assigning tokens does to guards.
 */
#include "core/common/await_timer.h"
#include "core/common/lifetime_guard.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <memory>

namespace {

// What a member coroutine of each kind of owner does: wait for something the owner does not
// hold, then touch a member only when the owner is still there.
class ObjectOwner : public QObject {
public:
    using QObject::QObject;
    QCoro::Task<bool> waitThenCount(QTimer &tick) {
        // Taken before the wait, while the owner surely exists. As a local it lives in the
        // coroutine frame, so it can still be asked once `this` dangles.
        const LifetimeGuard self(this);
        co_await Await::timeout(tick);
        if (!self)
            co_return false;
        ++count;
        co_return true;
    }
    int count = 0;
};

class PlainOwner {
public:
    QCoro::Task<bool> waitThenCount(QTimer &tick) {
        // A plain class has no QObject to watch, so the guard follows the token, which is
        // destroyed together with its owner.
        const LifetimeGuard self(_life);
        co_await Await::timeout(tick);
        if (!self)
            co_return false;
        ++count;
        co_return true;
    }
    int count = 0;

private:
    LifetimeToken _life;
};

enum class End { stays, deleted, parentDeleted };

struct Case {
    const char *what;
    bool plain;
    End end;
};

} // namespace

TEST(LifetimeGuard, AWaitThatOutlivesItsOwnerTouchesNothing) {
    const Case cases[] = {
        {"an object that stays", false, End::stays},
        {"an object deleted while it waits", false, End::deleted},
        {"an object whose parent is deleted while it waits", false, End::parentDeleted},
        {"a plain owner that stays", true, End::stays},
        {"a plain owner destroyed while it waits", true, End::deleted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTimer tick;
        tick.setSingleShot(true);
        QCoro::Task<bool> waiting;
        // Stays empty in the deleted-parent case; it is called just for owners that stay.
        std::function<int()> count;
        std::function<void()> end;
        std::unique_ptr<ObjectOwner> object;
        std::unique_ptr<PlainOwner> plain;
        auto parent = std::make_unique<QObject>();
        if (!c.plain) {
            if (c.end == End::parentDeleted) {
                // Owned by the parent, so resetting the parent deletes it.
                auto *child = new ObjectOwner(parent.get());
                waiting = child->waitThenCount(tick);
                end = [&] { parent.reset(); };
            } else {
                object = std::make_unique<ObjectOwner>();
                waiting = object->waitThenCount(tick);
                end = [&] { object.reset(); };
                count = [&] { return object->count; };
            }
        } else {
            plain = std::make_unique<PlainOwner>();
            waiting = plain->waitThenCount(tick);
            end = [&] { plain.reset(); };
            count = [&] { return plain->count; };
        }
        // The coroutine has already run up to its wait, so the owner ends in the middle of it and
        // not before it began.
        ASSERT_FALSE(waiting.isReady());
        if (c.end != End::stays)
            end();
        // Started after the owner has ended, so the coroutine can resume no earlier than that.
        tick.start(0);
        const bool touched = test::waitFor(std::move(waiting));
        EXPECT_EQ(touched, c.end == End::stays);
        if (c.end == End::stays) {
            EXPECT_EQ(count(), 1);
        }
    }
}

TEST(LifetimeGuard, ACopyOfAPlainOwnerHasALifeOfItsOwn) {
    auto original = std::make_unique<LifetimeToken>();
    const LifetimeToken copy = *original;
    const LifetimeGuard ofOriginal(*original);
    const LifetimeGuard ofCopy(copy);
    LifetimeToken assigned;
    // Guards the token before it is assigned to, so the check below would fail if assignment
    // replaced the target's life with the source's.
    const LifetimeGuard ofAssigned(assigned);
    assigned = copy;
    original.reset();
    EXPECT_FALSE(ofOriginal.alive());
    EXPECT_TRUE(ofCopy.alive()) << "the copy's guard does not follow the original";
    EXPECT_TRUE(ofAssigned.alive()) << "an assignment keeps the target's own life";
}
