#pragma once

#include "engine_log.h"
#include "traffic_counters.h"
#include "xray_document.h"

#include <QObject>

#include <memory>

// A running stand-in Xray: one listener per inbound of the document, each routed by its tag to an
// outbound (vless over plain TCP, freedom, blackhole) or, for the API inbound, to the statistics
// server. Byte counts of the routed connections go into the counters.
class XrayEngine : public QObject {
    Q_OBJECT
public:
    XrayEngine(XrayDocument document, EngineLog &errorLog, EngineLog *accessLog, QObject *parent = nullptr);

    // Opens every inbound; false with *error set (and nothing left open) when one cannot listen.
    bool open(QString *error);

private:
    XrayDocument _document;
    EngineLog &_errorLog;
    EngineLog *_accessLog;
    TrafficCounters _counters;
    QList<QObject *> _listeners;
};
