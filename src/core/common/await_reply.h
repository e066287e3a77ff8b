#pragma once

#include <QNetworkReply>

#include <qcoro/qcorotask.h>

namespace Await {

// True once the reply has finished (at once when it already has; an aborted reply finishes too),
// false when the reply is destroyed before it finishes.
QCoro::Task<bool> finished(QNetworkReply &reply);

} // namespace Await
