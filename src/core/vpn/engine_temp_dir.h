#pragma once

#include <QString>

// The engine temporary folder, shared by the tunnel, the latency engine and the host's clean-up:
// the value of TEMP (else the system temporary folder) joined with "zelmovpn". Read from the
// environment on every call; not created here.
QString engineTempDir();
