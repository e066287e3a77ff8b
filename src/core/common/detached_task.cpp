#include "core/common/detached_task.h"

#include "core/common/app_error.h"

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
    const QString message = errorMessage(error);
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
