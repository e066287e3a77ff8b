#pragma once

#include <string>

struct StandardInput {
    std::string data;
    bool closed = false; // the writer closed its end (end of input seen)
};

// Reads standard input until its end, or until it stays silent for quietMs: the caller may keep
// the pipe open and write nothing, and the command must never hang on that. A terminal is not read.
StandardInput readStandardInput(int quietMs);
