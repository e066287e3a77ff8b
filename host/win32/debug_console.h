#pragma once

// Opens a console of its own and points standard output and error at it; does nothing when no
// console can be allocated.
void AttachDebugConsole();
