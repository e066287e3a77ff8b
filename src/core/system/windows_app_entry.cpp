/*
 * Picks the text stored for an application, treating an empty path like none.
 */
#include "core/system/windows_app_entry.h"

QString WindowsAppEntry::storageValue() const {
    if (path && !path->isEmpty())
        return *path;
    return processName;
}
