#pragma once

#include "standard_input.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// One call of the command as the caller made it.
struct Invocation {
    std::string program; // the name it was started under (file name of argv[0])
    std::vector<std::string> arguments;
    std::optional<std::string> script; // see powerShellScript
    StandardInput input;
    std::string workingDirectory;
    std::vector<std::pair<std::string, std::string>> environment; // the recorded variables that are set
    long processId = 0;

    // The arguments joined with single spaces.
    std::string joinedArguments() const;
};

Invocation captureInvocation(int argc, char **argv, int quietMs);

// What follows "-Command" (several words joined with spaces, as PowerShell itself does); none
// without "-Command".
std::optional<std::string> powerShellScript(const std::vector<std::string> &arguments);

// Lower case without a trailing ".exe", so "PowerShell.exe" and "powershell" name one program.
std::string normalizedProgramName(const std::string &name);
