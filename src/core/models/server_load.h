#pragma once

// How busy the backend reports a server to be. Declared from least to most loaded, so code
// compares values by their order.
enum class ServerLoad { healthy, busy, full };
