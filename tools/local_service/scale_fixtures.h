#pragma once

class BackendState;
struct BackendAccount;

// Fixtures for measuring the screens at scale: a backend with many servers and an account with
// many notifications, shaped as a large provider's would be.
namespace scale_fixtures {

// Replaces the server list with `count` servers over 60 countries and their cities (ids from 1,
// several servers a city, each with its coordinates and a load). Server names ("srv00001") hold
// no country's name or code, so a subscription's link matches only the server it is named after.
void installManyServers(BackendState &backend, int count);

// Gives the account `count` more notifications, of the lengths a real inbox holds: mostly a few
// sentences, some long announcements, now and then a 10 KB one; about a third of them read.
void addManyNotifications(BackendState &backend, BackendAccount &account, int count);

} // namespace scale_fixtures
