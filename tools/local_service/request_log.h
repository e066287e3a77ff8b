#pragma once

#include "local_http.h"

#include <QList>
#include <QString>

// The requests a service received, in arrival order, as a test reads them back.
class RequestLog {
public:
    void append(const LocalRequest &request) { _requests.append(request); }
    void clear() { _requests.clear(); }

    const QList<LocalRequest> &all() const { return _requests; }
    // Those whose path is exactly `path`.
    QList<LocalRequest> to(const QString &path) const;
    int countTo(const QString &path) const;

private:
    QList<LocalRequest> _requests;
};
