#pragma once

#include "support/test_program.h"

#include <QByteArray>
#include <QString>

#include <memory>

// What an earlier run of the app can leave behind for the host's engine clean-up to find.
namespace leftover_engine {

// A running stand-in Xray whose configuration lies in folder (its path is on the command line,
// so only a folder named like the engines' own makes the command line name it).
std::unique_ptr<RunningProgram> start(const QString &folder);

// Writes a file whole (a process-id file, a marker); fails the current test when it cannot.
void writeFile(const QString &path, const QByteArray &content);

} // namespace leftover_engine
