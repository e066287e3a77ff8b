#pragma once

#include "core/models/server.h"

#include <QList>

#include <qcoro/qcorotask.h>

// The backend's server list.
class ServersApi {
public:
    ServersApi() = delete;

    // The servers in the order the backend lists them. A reply without a "data" array, or with an
    // element that is not an object, fails with TypeError; so does any server the record rules
    // reject: one bad server fails the whole list.
    static QCoro::Task<QList<Server>> fetchServers();
};
