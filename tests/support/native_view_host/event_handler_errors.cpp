// Loaded by native_view_host into the process of the app it runs, on the test's request: it makes
// two event handlers throw inside the app's event loop, one of a timer's callback and one of an
// object's own event, as app code could. It uses the Qt libraries and the application object
// that the app made in the process; the host itself stays without Qt.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <stdexcept>

namespace {

const QEvent::Type kThrowingEvent = static_cast<QEvent::Type>(QEvent::User + 39);

class ThrowingObject : public QObject {
protected:
    bool event(QEvent *event) override {
        if (event->type() == kThrowingEvent)
            throw std::runtime_error("boom in an event of the test");
        return QObject::event(event);
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) int zelmo_test_throw_in_event_handlers() {
    if (QCoreApplication::instance() == nullptr)
        return 1;
    // Kept for the process's life: it must be there when its event comes.
    auto *target = new ThrowingObject;
    QCoreApplication::postEvent(target, new QEvent(kThrowingEvent));
    QTimer::singleShot(0, target, [] { throw std::runtime_error("boom in a timer of the test"); });
    return 0;
}
