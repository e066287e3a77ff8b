#pragma once

#include <QTimer>

#include <qcoro/qcorotask.h>

namespace Await {

// Resumes once at the timer's next timeout, whether the timer runs already or is started later:
// true then, false when the timer is destroyed before it fires. A repeating timer resumes nobody
// after the first timeout. QTimer::timeout is a private signal, which a general signal wait cannot
// take.
QCoro::Task<bool> timeout(QTimer &timer);

} // namespace Await
