#include "core/common/detached_task.h"

#include <QtDebug>

#include <stdexcept>

namespace detached {

namespace {
UncaughtErrorHook &hook() {
    static UncaughtErrorHook installed;
    return installed;
}
} // namespace

void setUncaughtErrorHook(UncaughtErrorHook h) {
    hook() = std::move(h);
}

void reportUncaught(const std::exception_ptr &error) {
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    // A hook that fails itself must not take the event loop down with it.
    try {
        if (hook())
            hook()(message, QString());
        else
            qWarning("Uncaught error: %s", qUtf8Printable(message));
    } catch (...) {
    }
}

} // namespace detached
