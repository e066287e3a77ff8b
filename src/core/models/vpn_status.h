#pragma once

// The tunnel's state as the tunnel service reports it. Declared in the order a connect runs
// through, so code compares values by their order.
enum class VpnStatus { disconnected, connecting, connected, error };
