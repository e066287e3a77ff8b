#pragma once

#include "support/stand_in_commands.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// Puts a "powershell" in front of the stand-in commands (for the life of the object) that, at the
// start of every call, copies each watched file that exists at that moment and then hands the
// call on to the stand-in unchanged. It shows what was on disk when each script began, which the
// stand-in's own log cannot:
//
//   StandInCommands commands;
//   PowerShellProbe probe(commands, {markerPath});
//   ... run the code under test ...
//   EXPECT_EQ(probe.seen(1, 0), expectedMarker); // the marker as the second script found it
//
// Create it after the StandInCommands and destroy it first (both change PATH).
class PowerShellProbe {
public:
    // Fails with AppError when its folder cannot be made.
    PowerShellProbe(const StandInCommands &commands, const QStringList &watchedFiles);
    ~PowerShellProbe();
    PowerShellProbe(const PowerShellProbe &) = delete;
    PowerShellProbe &operator=(const PowerShellProbe &) = delete;

    // Calls seen so far.
    int callCount() const;
    // The content of watched file number `file` when call number `call` (both from 0, calls in
    // the order they started) began; none when it did not exist as a regular file then.
    std::optional<QByteArray> seen(int call, int file) const;

private:
    QString callsFolder() const;

    QTemporaryDir _root;
    QByteArray _savedPath;
};
