#pragma once

#include <QString>
#include <QStringList>

// The daily log as this test process's app wrote it (every "app-*.log" in APPDATA's logs folder).
namespace daily_log {

// Removes every daily log, for a test that counts lines from a clean start.
void clear();

// The entries ("[time] LEVEL  message"), oldest file first, in file order.
QStringList lines();
// The entries whose text after the time is exactly "LEVEL  message".
int count(const QString &level, const QString &message);
// Spins the event loop until count(level, message) reaches at least `times`; false after timeoutMs.
bool waitFor(const QString &level, const QString &message, int times = 1, int timeoutMs = 10000);

} // namespace daily_log
