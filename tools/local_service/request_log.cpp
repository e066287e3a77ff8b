/*
 * Picks requests out of the log by path: to() returns copies that outlast a clear(), while
 * countTo() copies no request.
 */
#include "request_log.h"

#include <algorithm>

QList<LocalRequest> RequestLog::to(const QString &path) const {
    QList<LocalRequest> matching;
    for (const LocalRequest &request : _requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

int RequestLog::countTo(const QString &path) const {
    return int(std::count_if(_requests.cbegin(), _requests.cend(),
                             [&](const LocalRequest &request) { return request.path == path; }));
}
