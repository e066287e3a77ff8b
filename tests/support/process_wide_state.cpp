/*
 * Clears, through calls that need no object, what six parts of the app keep for the whole process,
 * so tests sharing one process can start afresh.
 */
#include "support/process_wide_state.h"

#include "core/device/device_id.h"
#include "core/storage/app_paths.h"
#include "core/storage/preferences.h"
#include "core/storage/token_storage.h"
#include "core/system/windows_app_catalog.h"
#include "core/vpn/ad_block.h"

namespace test {

void forgetProcessWideState() {
    AppPaths::resetMigrationForTesting();
    Preferences::forgetFileForTesting();
    TokenStorage::forgetForTesting();
    DeviceId::resetCachesForTesting();
    AdBlockList::resetForTesting();
    WindowsAppCatalog::resetCacheForTesting();
}

} // namespace test
