#include "qt_plugin_variables.h"

#include <windows.h>

#include <cstdlib>
#include <string>

void DropQtPluginVariables() {
    for (const wchar_t *name : {L"QT_PLUGIN_PATH", L"QT_QPA_PLATFORM_PLUGIN_PATH"}) {
        SetEnvironmentVariableW(name, nullptr);
        // "NAME=" removes the variable from the C runtime's tables as well.
        _wputenv((std::wstring(name) + L"=").c_str());
    }
}
