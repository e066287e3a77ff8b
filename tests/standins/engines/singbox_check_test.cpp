// "sing-box.exe check -c F" judges the document like the real engine.
#include "standins/engines/engine_documents.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

using namespace engine_documents;

namespace {

// Runs sing-box's check command on documents written to a temporary folder and compares the exit
// code and standard error with what is expected. The tests start from the valid tunnel document
// and either leave it alone, damage one thing in it, replace it with plain text or inject a
// failure through the environment. The check() helper waits for the program and returns its
// result, so no engine keeps running and no port has to be free.
test_program::Result
check(const QString &folder, const QString &config,
      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) {
    return test_program::run(QStringLiteral("sing-box.exe"), {"check", "-c", config}, folder, environment);
}

TEST(SingboxCheck, AcceptsTheTunnelDocumentSilently) {
    QTemporaryDir folder;
    const test_program::Result result =
        check(folder.path(), write(folder.path(), "tunnel_config.json", singboxDocument(2080, 2081, 9090)));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_TRUE(result.standardError.isEmpty());
    // A check must not leave behind the log that a running engine writes to its working folder.
    EXPECT_FALSE(QFile::exists(folder.filePath("box.log")));
}

TEST(SingboxCheck, RejectsBrokenDocumentsOnStandardError) {
    struct Case {
        const char *name;
        // Changes the document in place. The reason below it is a fragment that the error text
        // must contain, not the whole message.
        std::function<void(Json &)> breakIt;
        const char *reason;
    };
    // The edits reach inbounds and rules by position, so adding an element ahead of index 1 in
    // singboxDocument would aim them at the wrong one. Port 65536 is one above the highest valid
    // port, 65535.
    const std::vector<Case> cases = {
        {"no route", [](Json &d) { d.erase("route"); }, "missing \"route\""},
        {"no outbounds", [](Json &d) { d.erase("outbounds"); }, "missing \"outbounds\""},
        {"inbounds not an array", [](Json &d) { d["inbounds"] = "tun"; }, "\"inbounds\" must be an array"},
        {"unknown top-level member", [](Json &d) { d["inbound"] = Json::array(); },
         "unknown field \"inbound\""},
        {"unknown inbound type", [](Json &d) { d["inbounds"][1]["type"] = "shadowsocks"; },
         "unknown inbound type"},
        {"port out of range", [](Json &d) { d["inbounds"][1]["listen_port"] = 65536; }, "invalid port 65536"},
        {"rule to an unknown outbound", [](Json &d) { d["route"]["rules"][1]["outbound"] = "elsewhere"; },
         "outbound not found: elsewhere"},
        {"final unknown", [](Json &d) { d["route"]["final"] = "nowhere"; }, "outbound not found: nowhere"},
        {"controller on every interface",
         [](Json &d) { d["experimental"]["clash_api"]["external_controller"] = "0.0.0.0:9090"; },
         "loopback only"},
    };
    QTemporaryDir folder;
    for (const Case &c : cases) {
        // Built anew for each case, so a document has one flaw and the reason can't come from an
        // earlier edit.
        Json document = singboxDocument(2080, 2081, 9090);
        c.breakIt(document);
        const test_program::Result result =
            check(folder.path(), write(folder.path(), "tunnel_config.json", document));
        ASSERT_TRUE(result.finished) << c.name;
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_TRUE(result.standardError.startsWith("FATAL[0000] decode config at ")) << c.name;
        EXPECT_TRUE(result.standardError.contains(c.reason))
            << c.name << ": " << result.standardError.toStdString();
    }
}

TEST(SingboxCheck, RejectsTextThatIsNotJson) {
    QTemporaryDir folder;
    // writeText puts the raw text on disk, since a Json value could not hold invalid JSON.
    const test_program::Result result =
        check(folder.path(), writeText(folder.path(), "tunnel_config.json", "not json"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardError.contains("invalid JSON"));
}

TEST(SingboxCheck, ValidationFaultFailsWithTheGivenText) {
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The document itself is valid, so the failure can come only from this variable.
    environment.insert("ZELMO_STANDIN_SINGBOX_VALIDATE_FAIL", "tun: permission denied");
    const test_program::Result result =
        check(folder.path(), write(folder.path(), "tunnel_config.json", singboxDocument(2080, 2081, 9090)),
              environment);
    EXPECT_EQ(result.exitCode, 1);
    // An exact match after trimming the line end shows that the given text stands alone, without
    // the "FATAL[0000]" prefix of a real decoding error.
    EXPECT_EQ(result.standardError.trimmed(), "tun: permission denied");
}

} // namespace
