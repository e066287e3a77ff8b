/*
 * Drives DeviceApi against the local service: registering this computer, listing the account's
 * devices and revoking one. The fixture pins the host name and resets the DeviceId caches around
 * each test, so a request body can be compared byte for byte with expectedBody. Each test signs in
 * first, then checks the recorded request, the returned data or the exception.
 */
#include "core/api/device_api.h"

#include "backend_test.h"

#include "core/api/api_exception.h"
#include "core/common/app_error.h"
#include "core/device/device_id.h"
#include "support/qstring_printer.h"
#include "support/stand_in_commands.h"

namespace {

const QString kRegister = QStringLiteral("/api/device/register");

class DeviceApiTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // Cached ids would otherwise outlive a test, and a hardware id found by one could turn up
        // in the body expected by another.
        DeviceId::resetCachesForTesting();
        DeviceId::setHostNameForTesting(QStringLiteral("Office Laptop"));
    }
    void TearDown() override {
        DeviceId::setHostNameForTesting(std::nullopt);
        DeviceId::resetCachesForTesting();
        BackendTest::TearDown();
    }

    // Builds the JSON by hand with its keys in alphabetical order, since the tests compare raw
    // bytes. With no hardware id the key is left out entirely, not sent as null. Values are joined
    // in without escaping, so they must not contain quotes or backslashes.
    static QByteArray expectedBody(const std::optional<QString> &hardwareId) {
        const QString deviceId = test::waitFor(DeviceId::get());
        QByteArray body = R"({"deviceId":")" + deviceId.toUtf8() + '"';
        if (hardwareId)
            body += R"(,"hardwareId":")" + hardwareId->toUtf8() + '"';
        return body + R"(,"name":"Office Laptop","platform":"windows"})";
    }
};

} // namespace

TEST_F(DeviceApiTest, RefreshCurrentPostsThePayloadWithoutTheDeviceName) {
    const BackendState::TokenPair tokens = signIn();
    test::waitFor(DeviceApi::refreshCurrent());

    const std::optional<LocalRequest> request = onlyRequestTo(kRegister);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->header("authorization"), "Bearer " + tokens.accessToken.toUtf8());
    // No registry answer on this machine: no hardware id.
    EXPECT_EQ(request->body, expectedBody(std::nullopt));
    // Asserted rather than expected, because first() on an empty list is invalid.
    ASSERT_EQ(service.backend().demoAccount().devices.size(), 1);
    EXPECT_EQ(service.backend().demoAccount().devices.first().name, QStringLiteral("Office Laptop"));
}

TEST_F(DeviceApiTest, RefreshCurrentSendsTheHardwareIdWhenKnown) {
    StandInCommands commands;
    // Answers for reg.exe with the registry value on an indented line below its key. The body must
    // carry the id derived from that GUID, not the GUID itself.
    commands.add(StandInRule::forProgram("reg.exe").output(
        QStringLiteral("\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n"
                       "    MachineGuid    REG_SZ    4c4c4544-0042-3510-8052-b4c04f4e4a32\r\n\r\n")));
    signIn();
    test::waitFor(DeviceApi::refreshCurrent());

    const std::optional<LocalRequest> request = onlyRequestTo(kRegister);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->body, expectedBody(DeviceId::hardwareIdFromMachineGuid(
                                 QStringLiteral("4c4c4544-0042-3510-8052-b4c04f4e4a32"))));
}

TEST_F(DeviceApiTest, RefreshCurrentFailsAsTheBackendFails) {
    signIn();
    service.injectFault(kRegister, Fault::withStatus(401, R"({"success":false,"message":"Invalid token"})"),
                        0);
    // A try block instead of EXPECT_THROW, so that the status can be read from the exception;
    // ADD_FAILURE covers the call that returns normally.
    try {
        test::waitFor(DeviceApi::refreshCurrent());
        ADD_FAILURE() << "succeeded";
    } catch (const ApiException &error) {
        EXPECT_EQ(error.statusCode, 401);
    }
}

TEST_F(DeviceApiTest, DevicesAreListedAndRevoked) {
    const BackendState::TokenPair tokens = signIn();
    test::waitFor(DeviceApi::refreshCurrent());
    const QList<AccountDevice> devices = test::waitFor(DeviceApi::fetchDevices());
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices.first().name, QStringLiteral("Office Laptop"));
    EXPECT_FALSE(devices.first().revokedAt);

    const Json reply = test::waitFor(DeviceApi::revoke(devices.first().id));
    EXPECT_EQ(reply["message"], "Device revoked");
    // The id is part of the path, so the listing calls to /api/device are not counted here: id 7
    // would give /api/device/7.
    const std::optional<LocalRequest> request =
        onlyRequestTo(QStringLiteral("/api/device/%1").arg(devices.first().id));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "DELETE");
    EXPECT_EQ(request->header("authorization"), "Bearer " + tokens.accessToken.toUtf8());
    // A revoked device stays in the list and is told apart by revokedAt being set.
    EXPECT_TRUE(test::waitFor(DeviceApi::fetchDevices()).first().revokedAt);

    try {
        test::waitFor(DeviceApi::revoke(9999));
        ADD_FAILURE() << "succeeded";
    } catch (const ApiException &error) {
        EXPECT_EQ(error.statusCode, 404);
        EXPECT_EQ(error.message(), QStringLiteral("Device not found"));
    }
}

TEST_F(DeviceApiTest, DeviceListReplies) {
    signIn();
    struct Case {
        QByteArray reply;
        bool fails;
        // Read only when fails is false; the 0 in the failing rows is never compared.
        qsizetype count;
    };
    // Missing or null data counts as an empty list, and an entry with only an id is accepted. An
    // object in place of the array fails, and so does a single entry that is not an object, even
    // beside a valid one.
    const QList<Case> cases = {
        {R"({"success":true})", false, 0},
        {R"({"success":true,"data":null})", false, 0},
        {R"({"success":true,"data":[{"id":3,"name":"Desk"},{"id":4}]})", false, 2},
        {R"({"success":true,"data":{"devices":[]}})", true, 0},
        {R"({"success":true,"data":[{"id":3},"phone"]})", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        // Each pass adds a route for the same path, so the cases depend on the newest one
        // answering.
        answer("GET", QStringLiteral("/api/device"), 200, c.reply);
        if (c.fails) {
            EXPECT_THROW(test::waitFor(DeviceApi::fetchDevices()), TypeError);
        } else {
            EXPECT_EQ(test::waitFor(DeviceApi::fetchDevices()).size(), c.count);
        }
    }
}
