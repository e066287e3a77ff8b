#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

class QSocketNotifier;

// A loopback port whose connects neither open nor are refused: it listens, but its queue of
// connections not yet taken is full and nothing takes them, so the system drops every further SYN
// and the connecting side waits on its retransmissions (the first after a second). open() starts
// taking them, after which every connect gets through at once.
class StalledPort {
public:
    StalledPort();
    ~StalledPort();
    StalledPort(const StalledPort &) = delete;
    StalledPort &operator=(const StalledPort &) = delete;

    quint16 port() const { return _port; }
    // The queue is full: a connect now stalls. False also when it could not be set up.
    bool stalled() const;
    // Takes the queued connections, and from now on every new one as it comes.
    void open();

private:
    void takeAll();

    int _listener = -1;
    quint16 _port = 0;
    std::vector<int> _fillers;
    std::vector<int> _taken;
    std::unique_ptr<QSocketNotifier> _notifier;
};
