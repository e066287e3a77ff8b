#pragma once

// Limits where the process looks for a library named without a folder to the program's own folder
// and the system folder, for every later load: the folder the program was started in and the
// folders on PATH are writable by whoever starts it, and the program runs elevated. Called first,
// before anything is loaded.
void RestrictLibrarySearch();
