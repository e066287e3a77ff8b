/*
 * Narrows the process's default DLL search to two fixed folders.
 */
#include "library_search.h"

#include <windows.h>

void RestrictLibrarySearch() {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}
