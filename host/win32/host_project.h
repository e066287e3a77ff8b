#pragma once

#include <string>
#include <vector>

// Where the app lies and what it is started with.
struct HostProject {
    // Absolute: beside the executable, whatever the working folder.
    std::wstring dataFolder;
    std::wstring appLibraryPath;
    std::string entryPointName;
    std::vector<std::string> entryPointArguments;
};

// The project of the executable's "data" folder with its "app.dll".
HostProject DefaultHostProject(std::vector<std::string> arguments);
