/*
 * Runs AppApi::fetchVersion against the local service and checks both the request it sends and how
 * it treats the reply. The fixture adds nothing to BackendTest, which starts the service and
 * publishes its address before each test body runs.
 */
#include "core/api/app_api.h"

#include "backend_test.h"

#include "core/common/app_error.h"
#include "support/qstring_printer.h"

namespace {

class AppApiTest : public BackendTest {};

} // namespace

TEST_F(AppApiTest, FetchesTheVersionWithoutTheBearerEvenWhenSignedIn) {
    // Without a stored session the request would have no token to carry, and the header check
    // below would prove nothing.
    signIn();
    service.backend().appVersion()["latestVersion"] = "1.4.0";
    service.backend().appVersion()["downloadUrl"] = "https://downloads.example/zelmo-1.4.0.exe";

    const AppVersionInfo info = test::waitFor(AppApi::fetchVersion());
    EXPECT_EQ(info.latestVersion, QStringLiteral("1.4.0"));
    EXPECT_EQ(info.minVersion, QStringLiteral("1.0.0"));
    EXPECT_EQ(info.downloadUrl, QStringLiteral("https://downloads.example/zelmo-1.4.0.exe"));

    const std::optional<LocalRequest> request = onlyRequestTo(QStringLiteral("/api/app/version"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "GET");
    EXPECT_FALSE(request->hasHeader("authorization"));
    EXPECT_TRUE(request->body.isEmpty());
}

TEST_F(AppApiTest, VersionWithoutAnObjectFails) {
    // Both replies are 200 with success true, so only data can cause the failure: absent in the
    // first, a string in the second.
    for (const QByteArray &reply :
         {QByteArray(R"({"success":true})"), QByteArray(R"({"success":true,"data":"1.4.0"})")}) {
        SCOPED_TRACE(reply.toStdString());
        answer("GET", QStringLiteral("/api/app/version"), 200, reply);
        EXPECT_THROW(test::waitFor(AppApi::fetchVersion()), TypeError);
    }
}
