#pragma once

namespace test {

// What a process keeps about its folders and settings once it has looked (the app data folder's
// migration, the preferences file, the session, the device id, the ad-block list, the application
// catalogue) is forgotten: the next look starts as a new process's would.
void forgetProcessWideState();

} // namespace test
