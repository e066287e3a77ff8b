// "xray.exe run -test -config F" judges the document like the real engine.
#include "standins/engines/engine_documents.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

using namespace engine_documents;

namespace {

// Runs Xray's config test on documents in a temporary folder and checks the exit code and which
// stream carries the message. Valid documents end with 0, while a broken or unreadable one ends
// with 23 and its reason on standard output. Later tests leave the document valid and force a
// failure through environment variables that choose the text, the stream, the exit code and the
// file name affected. The check() helper waits for the program to finish, and the last test calls
// it without the helper to try an unknown command.
test_program::Result
check(const QString &folder, const QString &config,
      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) {
    return test_program::run(QStringLiteral("xray.exe"), {"run", "-test", "-config", config}, folder,
                             environment);
}

TEST(XrayCheck, AcceptsTheProxyAndLatencyDocuments) {
    QTemporaryDir folder;
    // Covers a numeric server address with a statistics port, a host name without one, and the
    // latency form, where two inbounds and two outbounds share the tags "server-1" and "server-2".
    const std::vector<Json> documents = {
        xrayProxyDocument(2081, 40123, vlessOutbound("proxy", "203.0.113.7", 443)),
        xrayProxyDocument(2081, std::nullopt, vlessOutbound("proxy", "vpn.example.com", 8443)),
        xrayPingDocument({{"server-1", 41001}, {"server-2", 41002}},
                         {vlessOutbound("server-1", "a.example.com", 443),
                          vlessOutbound("server-2", "b.example.com", 443)}),
    };
    for (const Json &document : documents) {
        // Each document overwrites the previous one under the same name.
        const test_program::Result result =
            check(folder.path(), write(folder.path(), "xray_config.json", document));
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
        EXPECT_TRUE(result.standardOutput.contains("Configuration OK."))
            << result.standardOutput.toStdString();
        EXPECT_TRUE(result.standardError.isEmpty());
        EXPECT_FALSE(QFile::exists(folder.filePath("xray.log"))) << "a check run writes no log";
    }
}

TEST(XrayCheck, RejectsBrokenDocumentsWithTheReason) {
    struct Case {
        const char *name;
        std::function<void(Json &)> breakIt;
        const char *reason;
    };
    // The edits pick elements by position and rely on the base document having a second inbound
    // and a second routing rule. Port 70000 is above the limit of 65535, and the id of 40
    // characters is over the 30 bytes allowed for a short text id.
    const std::vector<Case> cases = {
        {"no inbounds", [](Json &d) { d.erase("inbounds"); }, "missing \"inbounds\""},
        {"outbounds not an array", [](Json &d) { d["outbounds"] = Json::object(); },
         "\"outbounds\" must be an array"},
        {"unknown inbound protocol", [](Json &d) { d["inbounds"][0]["protocol"] = "shadowsocks"; },
         "unknown protocol \"shadowsocks\""},
        {"unknown outbound protocol", [](Json &d) { d["outbounds"][0]["protocol"] = "vmess"; },
         "unknown protocol \"vmess\""},
        {"port out of range", [](Json &d) { d["inbounds"][0]["port"] = 70000; }, "invalid port 70000"},
        {"port zero", [](Json &d) { d["inbounds"][1]["port"] = 0; }, "invalid port 0"},
        {"vless without vnext", [](Json &d) { d["outbounds"][0]["settings"].erase("vnext"); },
         "missing \"vnext\""},
        {"bad user id",
         [](Json &d) { d["outbounds"][0]["settings"]["vnext"][0]["users"][0]["id"] = std::string(40, 'x'); },
         "invalid user id"},
        {"vless without encryption none",
         [](Json &d) { d["outbounds"][0]["settings"]["vnext"][0]["users"][0].erase("encryption"); },
         "\"encryption\": \"none\""},
        {"rule to an unknown outbound", [](Json &d) { d["routing"]["rules"][1]["outboundTag"] = "nowhere"; },
         "unknown outbound \"nowhere\""},
        {"listen on every interface", [](Json &d) { d["inbounds"][0]["listen"] = "0.0.0.0"; },
         "loopback only"},
        {"unknown transport",
         [](Json &d) { d["outbounds"][0]["streamSettings"]["network"] = "carrier-pigeon"; },
         "unknown transport"},
    };
    QTemporaryDir folder;
    for (const Case &c : cases) {
        // Built again for each case so that the edits don't add up and the reported reason belongs
        // to one flaw.
        Json document = xrayProxyDocument(2081, 40123, vlessOutbound("proxy", "127.0.0.1", 443));
        c.breakIt(document);
        const test_program::Result result =
            check(folder.path(), write(folder.path(), "xray_config.json", document));
        ASSERT_TRUE(result.finished) << c.name;
        EXPECT_EQ(result.exitCode, 23) << c.name;
        // Like the real engine, the reason goes to standard output; standard error stays empty.
        EXPECT_TRUE(result.standardOutput.contains("Failed to start:")) << c.name;
        // The general "Failed to start:" would match any rejection; the fragment proves that the
        // document was refused for the intended reason.
        EXPECT_TRUE(result.standardOutput.contains(c.reason))
            << c.name << ": " << result.standardOutput.toStdString();
        EXPECT_TRUE(result.standardError.isEmpty()) << c.name;
    }
}

TEST(XrayCheck, RejectsTextThatIsNotJsonAndAMissingFile) {
    QTemporaryDir folder;
    // The text breaks off with the array and the object still open, as a half-written file would.
    const test_program::Result notJson =
        check(folder.path(), writeText(folder.path(), "xray_config.json", "{ \"inbounds\": [ "));
    EXPECT_EQ(notJson.exitCode, 23);
    EXPECT_TRUE(notJson.standardOutput.contains("invalid JSON")) << notJson.standardOutput.toStdString();

    // This file is never created, and the message has to name it.
    const test_program::Result missing = check(folder.path(), folder.filePath("absent.json"));
    EXPECT_EQ(missing.exitCode, 23);
    EXPECT_TRUE(missing.standardOutput.contains("absent.json")) << missing.standardOutput.toStdString();
}

TEST(XrayCheck, MapsShortUserIdsLikeTheRealEngine) {
    // Xray turns a short text id into a name-based UUID; a text longer than 30 bytes is invalid.
    QTemporaryDir folder;
    // "my-secret-name" is 14 bytes long, well within the limit of 30, so it is accepted although
    // it is not a UUID.
    Json document =
        xrayProxyDocument(2081, std::nullopt, vlessOutbound("proxy", "127.0.0.1", 443, "my-secret-name"));
    EXPECT_EQ(check(folder.path(), write(folder.path(), "a.json", document)).exitCode, 0);
}

TEST(XrayCheck, ValidationFaultFailsWithTheGivenTextOnTheChosenStream) {
    struct Case {
        const char *stream;
        const char *exitCode;
        int expectedCode;
        bool onStandardError;
        bool onStandardOutput;
    };
    // A null entry leaves its variable unset, so the first case tests the defaults: code 23 and
    // standard error, unlike a real rejection, which uses standard output. The second moves the
    // text to standard output with code 1, and the third keeps both streams free of it while still
    // failing with 7.
    const std::vector<Case> cases = {
        {nullptr, nullptr, 23, true, false},
        {"stdout", "1", 1, false, true},
        {"none", "7", 7, false, false},
    };
    QTemporaryDir folder;
    // Written once, since the cases change only the environment and never the document.
    const QString config = write(folder.path(), "xray_config.json",
                                 xrayProxyDocument(2081, 40123, vlessOutbound("proxy", "127.0.0.1", 443)));
    for (const Case &c : cases) {
        // Starts from the system environment on each pass; otherwise the stream or exit code of
        // one case would carry over to the next.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ZELMO_STANDIN_XRAY_VALIDATE_FAIL", "rejected: server address is malformed");
        if (c.stream)
            environment.insert("ZELMO_STANDIN_XRAY_VALIDATE_FAIL_STREAM", c.stream);
        if (c.exitCode)
            environment.insert("ZELMO_STANDIN_XRAY_VALIDATE_EXIT_CODE", c.exitCode);
        const test_program::Result result = check(folder.path(), config, environment);
        EXPECT_EQ(result.exitCode, c.expectedCode);
        EXPECT_EQ(result.standardError.contains("rejected: server address is malformed"), c.onStandardError);
        EXPECT_EQ(result.standardOutput.contains("rejected: server address is malformed"),
                  c.onStandardOutput);
        // A forced failure must not report success as well, whichever stream is chosen.
        EXPECT_FALSE(result.standardOutput.contains("Configuration OK."));
    }
}

TEST(XrayCheck, EmptyValidationFaultFailsWithNoErrorOutput) {
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZELMO_STANDIN_XRAY_VALIDATE_FAIL", "");
    const test_program::Result result = check(
        folder.path(),
        write(folder.path(), "xray_config.json", xrayProxyDocument(2081, 40123, freedomOutbound("proxy"))),
        environment);
    EXPECT_EQ(result.exitCode, 23);
    // Trimming lets a bare line end pass, so what counts is that no visible text was printed.
    EXPECT_TRUE(result.standardError.trimmed().isEmpty());
}

TEST(XrayCheck, FaultConfigLimitsTheFaultsToOneFileName) {
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZELMO_STANDIN_XRAY_VALIDATE_FAIL", "only the tunnel document fails");
    environment.insert("ZELMO_STANDIN_XRAY_FAULT_CONFIG", "xray_config.json");
    // The same valid document goes under both names, so the file name alone decides the outcome:
    // 23 for xray_config.json, 0 for ping_config.json.
    const Json document = xrayProxyDocument(2081, 40123, freedomOutbound("proxy"));
    EXPECT_EQ(check(folder.path(), write(folder.path(), "xray_config.json", document), environment).exitCode,
              23);
    EXPECT_EQ(check(folder.path(), write(folder.path(), "ping_config.json", document), environment).exitCode,
              0);
}

TEST(XrayCheck, UnknownCommandFails) {
    QTemporaryDir folder;
    // Called directly because check() always passes "run -test".
    const test_program::Result result =
        test_program::run(QStringLiteral("xray.exe"), {"frobnicate"}, folder.path());
    EXPECT_NE(result.exitCode, 0);
    // This message goes to standard error, unlike the reason for a rejected document.
    EXPECT_TRUE(result.standardError.contains("unknown command"));
}

} // namespace
