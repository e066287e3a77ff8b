/*
 * Builds the home benchmarks' surroundings in the constructor, ready for use, and can then enlarge
 * the demo account's data to a large provider's size.
 */
#include "home_bench_world.h"

#include "local_service/scale_fixtures.h"
#include "local_service/vless_subscription.h"
#include "support/installed_engines.h"

namespace {

// Goes to both the relay and the subscription, which must agree on the user.
const QString kUserId = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");

} // namespace

HomeBenchWorld::HomeBenchWorld() : vless(kUserId) {
    enginesInstalled = installed_engines::install();
    local.start();
    environment.pointAt(local);
    installVlessSubscription(local, kUserId, vless.port());
    commands.add(StandInRule::forProgram(QStringLiteral("powershell"))
                     .scriptContains(QStringLiteral("IsInRole"))
                     .output(QStringLiteral("True")));
    commands.add(StandInRule::anyProgram().exitCode(0));
}

// Installs the subscription a second time, with the constructor's user and relay port but now
// `endpoints` as well.
void HomeBenchWorld::installScaleFixtures(int servers, int endpoints, int notifications) {
    scale_fixtures::installManyServers(local.backend(), servers);
    scale_fixtures::addManyNotifications(local.backend(), local.backend().demoAccount(), notifications);
    installVlessSubscription(local, kUserId, vless.port(), endpoints);
}
