#pragma once

#include <QStringList>

// "xray api statsquery [--server=127.0.0.1:P] [-pattern X] [-reset] [-timeout S]": asks the running
// stand-in's statistics inbound (see StatsApiServer) and prints the counters the way the real
// engine does: two-space JSON, "<", ">" and "&" escaped as \u003c, \u003e, \u0026, "value" left out
// when it is 0, and "{}" when no counter matches. Exit code 1 with a message on standard error when
// the server cannot be reached or answers badly.
int runStatsQueryCommand(const QStringList &arguments, int delayMs);

// The printed form of a statistics answer ({"stat":[...]} from the wire).
QByteArray formatStatsForOutput(const QByteArray &answerLine, QString *error);
