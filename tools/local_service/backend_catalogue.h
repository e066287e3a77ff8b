#pragma once

#include "core/common/json.h"

// What the local backend publishes before a test changes it: a handful of server locations, the
// version record of the client as built, and a short ad-block list.
namespace backend_catalogue {

Json servers();
Json appVersion();
Json blocklist();

} // namespace backend_catalogue
