#pragma once

// Removes QT_PLUGIN_PATH and QT_QPA_PLATFORM_PLUGIN_PATH from the process's environment, both the
// system's copy and the C runtime's (which Qt reads), before the app library is loaded: with them
// anyone who can set a variable of the user's would have the elevated program load a plugin of
// theirs. The production build calls it; a development build leaves them to the developer.
void DropQtPluginVariables();
