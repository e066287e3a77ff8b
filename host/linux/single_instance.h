#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// One instance of the host per user: a lock file and a local socket in the user's runtime
// folder. The first instance holds the lock and listens; a later start wakes it over the socket.
//
// A start that finds the lock taken wakes the holder and then waits up to 10 s for the lock,
// because the holder may be on its way out (a restart that starts the new process just before
// the old one ends): when the lock comes free in that time, this start carries on as the first
// instance; otherwise it was a second start and ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // folder: where the lock and the socket live (the user's runtime folder by default).
    explicit SingleInstance(QString folder = defaultFolder(), QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultFolder();

    // True: this process is the first instance (it holds the lock and listens for wake-ups).
    // False: another instance holds it; it has been woken.
    // The folder is made (mode 0700) when missing. One that is not this user's, or that others
    // may enter, is refused: nothing goes into it, this run goes on without the protection, and
    // problem() says why.
    bool claim(int waitMs = 10000);

    // Why the folder was refused; empty when it was not.
    const QString &problem() const { return _problem; }

signals:
    // A later start asked for the window.
    void wakeUpRequested();

private:
    bool listen();
    static void wakeHolder(const QString &socketPath);

    QString _folder;
    QString _problem;
    std::unique_ptr<QLockFile> _lock;
    QLocalServer _server;
};
