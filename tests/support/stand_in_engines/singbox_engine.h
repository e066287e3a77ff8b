#pragma once

#include "engine_log.h"
#include "singbox_document.h"

#include <QObject>

// A running stand-in sing-box: its proxy inbounds (mixed, socks, http) routed to socks, direct or
// block outbounds, and the control interface's port when the document names one. A tun inbound is
// never opened (this engine has no TUN device); the log says so.
class SingboxEngine : public QObject {
    Q_OBJECT
public:
    SingboxEngine(SingboxDocument document, EngineLog &log, QObject *parent = nullptr);

    // Opens every listener; false with *error set in the real engine's words when one cannot listen.
    bool open(QString *error);

private:
    SingboxDocument _document;
    EngineLog &_log;
    QList<QObject *> _listeners;
};
