/*
 * Splits the process's command line, skips the program name and converts the rest to UTF-8.
 */
#include "command_line_arguments.h"

#include "text_conversion.h"

#include <windows.h>

#include <shellapi.h>

std::vector<std::string> CommandLineArgumentsUtf8() {
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr)
        return {};
    std::vector<std::string> converted;
    for (int i = 1; i < count; ++i)
        converted.push_back(WideToUtf8(arguments[i]));
    // The array and its texts are one block, freed once after copying.
    LocalFree(arguments);
    return converted;
}
