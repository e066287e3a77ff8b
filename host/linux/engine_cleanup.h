#pragma once

#include <QString>

// Ends the engine processes an earlier run left behind, and deletes their process-id files.
//
// 1. Each of "xray.pid", "singbox.pid", "ping.pid" in the engines' temporary folder: a process is
//    ended only when the file's text is a plain number naming a process of this user whose image
//    is an engine and that started before the file was last written; the file is deleted in
//    every case.
// 2. Every process of this user whose image is an engine and whose command line names
//    "zelmovpn" or "korvane" (in any case) is ended.
//
// Processes are ended forcefully (SIGKILL). The clean-up waits for them to be gone, at most
// timeoutMs in all, and never reports anything.
void cleanUpEngineProcesses(const QString &engineTempFolder, int timeoutMs = 10000);

// TEMP, else the system's temporary folder, joined with "zelmovpn" (as the app names it).
QString engineTempFolder();
