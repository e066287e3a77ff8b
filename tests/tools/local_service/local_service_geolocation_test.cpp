/*
 * Starts a local HTTPS service and checks what its geolocation routes answer for three services,
 * both for the caller's own address and for one given in the path. A test sets positions, failures
 * or delays through `service.geolocation()`, then sends a request over TLS and compares the status
 * and the whole JSON body. The set state lives in the service, so it has to be in place before the
 * request goes out. The fixture builds a new service per test, which keeps settings and request
 * counts from leaking between tests.
 */
#include "https_client.h"
#include "local_service/local_service.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QCoroTask>

namespace {

using Service = GeolocationServices::Service;

class LocalServiceGeolocation : public ::testing::Test {
protected:
    void SetUp() override { service.start(); }

    // Takes its path from GeolocationServices, so a test names a service and not a path. The call
    // blocks until the fetch coroutine is done, running an event loop meanwhile.
    HttpsReply get(Service which) {
        HttpsCall call;
        call.url = service.url(GeolocationServices::path(which));
        return QCoro::waitFor(fetch(call, {service.caCertificate()}));
    }

    LocalService service;
};

} // namespace

TEST_F(LocalServiceGeolocation, EachServiceAnswersInItsOwnShape) {
    service.geolocation().setPositionForAll(35.62, -51.35);
    // The bodies differ in key names and value types: 35.62 is a number under `lat` for ipWhoIs
    // and under `latitude` for ipApi, but the string "35.62" for geoJs. A number there would not
    // compare equal.
    const struct {
        Service service;
        const char *path;
        Json body;
    } cases[] = {
        {Service::ipWhoIs, "/",
         Json{{"ip", "127.0.0.1"}, {"success", true}, {"lat", 35.62}, {"lon", -51.35}}},
        {Service::ipApi, "/json/", Json{{"ip", "127.0.0.1"}, {"latitude", 35.62}, {"longitude", -51.35}}},
        {Service::geoJs, "/v1/ip/geo.json",
         Json{{"ip", "127.0.0.1"}, {"latitude", "35.62"}, {"longitude", "-51.35"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // `get` uses the same path function, so a wrong path would go unnoticed without this check
        // against the literal.
        EXPECT_EQ(GeolocationServices::path(c.service), QString::fromLatin1(c.path));
        const HttpsReply reply = get(c.service);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.json(), c.body);
        // One fetch per path on a new service gives 1, so requests to the other two paths must not
        // be counted here.
        EXPECT_EQ(service.requestCount(QString::fromLatin1(c.path)), 1);
    }
}

TEST_F(LocalServiceGeolocation, ServicesAreSetOneByOne) {
    // All three are set before the first request, so a setter that spilled over to another service
    // would show in the replies below.
    service.geolocation().setPosition(Service::ipApi, 1.5, 2.5);
    service.geolocation().setFailure(Service::ipWhoIs, 429);
    service.geolocation().setNoPosition(Service::geoJs);

    const HttpsReply failed = get(Service::ipWhoIs);
    EXPECT_EQ(failed.status, 429);
    EXPECT_EQ(failed.json(), (Json{{"success", false}, {"message", "Too Many Requests"}}));

    const HttpsReply placed = get(Service::ipApi);
    EXPECT_EQ(placed.status, 200);
    EXPECT_EQ(placed.json(), (Json{{"ip", "127.0.0.1"}, {"latitude", 1.5}, {"longitude", 2.5}}));

    const HttpsReply unplaced = get(Service::geoJs);
    EXPECT_EQ(unplaced.status, 200);
    // Having no position is not an error: the status stays 200 and the coordinate keys are left
    // out.
    EXPECT_EQ(unplaced.json(), (Json{{"ip", "127.0.0.1"}}));

    // ipApi held 1.5 and 2.5 until here, so reading the defaults from it shows that reset dropped
    // them.
    service.geolocation().reset();
    const Json defaults = get(Service::ipApi).json();
    EXPECT_EQ(defaults["latitude"], GeolocationServices::defaultPosition.latitude);
    EXPECT_EQ(defaults["longitude"], GeolocationServices::defaultPosition.longitude);
}

TEST_F(LocalServiceGeolocation, ADelayedServiceAnswersLate) {
    service.geolocation().setDelay(Service::geoJs, 400);
    QElapsedTimer clock;
    clock.start();
    const HttpsReply reply = get(Service::geoJs);
    // Just a lower bound: connecting and the handshake are timed too, and a slow machine must not
    // fail the test.
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.json().contains("latitude"));
}

TEST_F(LocalServiceGeolocation, EachServicePlacesAGivenAddress) {
    service.geolocation().setPositionForAll(52.5, 13.4);
    // The place is set for ipApi alone. As whole bodies are compared, `city` and `country_code`
    // must be missing from the other two.
    service.geolocation().setPlace(Service::ipApi, QStringLiteral("Berlin"), QStringLiteral("DE"));
    const struct {
        Service service;
        const char *path;
        Json body;
    } cases[] = {
        {Service::ipWhoIs, "/203.0.113.5",
         Json{{"ip", "203.0.113.5"}, {"success", true}, {"lat", 52.5}, {"lon", 13.4}}},
        {Service::ipApi, "/203.0.113.5/json/",
         Json{{"ip", "203.0.113.5"},
              {"latitude", 52.5},
              {"longitude", 13.4},
              {"city", "Berlin"},
              {"country_code", "DE"}}},
        {Service::geoJs, "/v1/ip/geo/203.0.113.5.json",
         Json{{"ip", "203.0.113.5"}, {"latitude", "52.5"}, {"longitude", "13.4"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GeolocationServices::lookupPath(c.service, QStringLiteral("203.0.113.5")),
                  QString::fromLatin1(c.path));
        // Built by hand because `get` can only ask for the path without an address.
        HttpsCall call;
        call.url = service.url(QString::fromLatin1(c.path));
        const HttpsReply reply = QCoro::waitFor(fetch(call, {service.caCertificate()}));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.json(), c.body);
    }
    // Other paths of those shapes are not theirs.
    for (const char *path : {"/not-an-address", "/v1/ip/geo/203.0.113.5.xml", "/example/json/"}) {
        // The first path has ipWhoIs's single segment but no address in it, the second ends in
        // .xml where geoJs has .json, and the third has a word where ipApi expects the address.
        HttpsCall call;
        call.url = service.url(QString::fromLatin1(path));
        EXPECT_EQ(QCoro::waitFor(fetch(call, {service.caCertificate()})).status, 404) << path;
    }
}
