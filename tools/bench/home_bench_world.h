#pragma once

#include "bench_environment.h"
#include "local_service/local_service.h"
#include "support/stand_in_commands.h"
#include "support/vless_relay.h"

// What the home page talks to in the home benchmarks: folders of its own, the local service as
// every outside party, the subscription leading to a VLESS server played in this process, the
// stand-in Windows commands answering as an administrator's Windows, and the stand-in engines
// where an installation leaves them.
struct HomeBenchWorld {
    HomeBenchWorld();
    // A large provider's account: `servers` servers of which the subscription reaches the first
    // `endpoints`, and `notifications` more notifications.
    void installScaleFixtures(int servers, int endpoints, int notifications);

    BenchEnvironment environment;
    LocalService local;
    VlessRelay vless;
    StandInCommands commands;
    bool enginesInstalled = false;
};
