#pragma once

// Where an application offered for split tunnelling came from. Declared so that a fresh catalogue
// lists running programs before installed ones: code sorts by the declaration order.
enum class WindowsAppSource {
    running,   // among the running processes
    installed, // behind a Start-menu shortcut
    manual,    // not in the catalogue: stands for a value the user stored earlier
};
