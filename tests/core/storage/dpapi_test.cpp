#include "core/storage/dpapi.h"
#include "dpapi_scripts.h"

#include "bridge/method_answer.h"
#include "support/qstring_printer.h"
#include "support/stand_in_commands.h"
#include "support/test_dpapi_channel.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using bridge::MethodAnswer;

namespace {

// The ü takes two bytes in UTF-8, so a conversion through another encoding on the way would change
// the bytes and fail the comparisons.
const QString kSecret = QStringLiteral(R"({"accessToken":"tok-ü-1","refreshToken":"ref-1"})");

// One channel condition that must lead to the fallback. The rows that do have an answer rely on
// the default of installed.
struct ChannelState {
    const char *name;
    std::optional<MethodAnswer> answer; // none with installed false: no handler at all
    bool installed = true;
};

class DpapiTest : public ::testing::Test {
protected:
    TestDpapiChannel channel;
    StandInCommands commands;
};

} // namespace

TEST_F(DpapiTest, ProtectsAndUnprotectsThroughTheChannel) {
    const std::optional<QString> protectedText = test::waitFor(Dpapi::protect(kSecret));
    ASSERT_TRUE(protectedText);
    EXPECT_EQ(*protectedText, TestDpapiChannel::protectedBase64(kSecret));

    EXPECT_EQ(test::waitFor(Dpapi::unprotect(*protectedText)), kSecret);

    ASSERT_EQ(channel.calls().size(), 2u);
    EXPECT_EQ(channel.calls()[0].method, "dpapiProtect");
    EXPECT_EQ(channel.calls()[0].argument, bridge::ChannelValue(kSecret.toStdString()));
    EXPECT_EQ(channel.calls()[1].method, "dpapiUnprotect");
    // The channel takes the secret as text but the protected form as raw bytes, so unprotect has
    // to decode the Base64 before it calls.
    const QByteArray blob = TestDpapiChannel::protectBytes(kSecret.toUtf8());
    EXPECT_EQ(channel.calls()[1].argument,
              bridge::ChannelValue(bridge::ByteList(blob.cbegin(), blob.cend())));
    // A usable channel answer must not start PowerShell as well.
    EXPECT_TRUE(commands.calls().isEmpty());
}

TEST_F(DpapiTest, ProtectFallsBackToPowerShellWithTheSecretOnStandardInput) {
    const ChannelState states[] = {
        {"no handler", std::nullopt, false},
        {"error", MethodAnswer::error("dpapi_failed", "CryptProtectData failed")},
        {"not implemented", MethodAnswer::notImplemented()},
        {"empty bytes", MethodAnswer::success(bridge::ByteList{})},
        {"no value", MethodAnswer::success()},
        {"text instead of bytes", MethodAnswer::success("QUJD")},
    };
    // The blanks in front and the line end behind are not part of the expected result, so the
    // output has to be trimmed.
    commands.add(StandInRule::forProgram("powershell")
                     .scriptContains("ProtectedData]::Protect(")
                     .output("  QUJDRA==\r\n"));
    for (const ChannelState &state : states) {
        SCOPED_TRACE(state.name);
        // Without this the second state would already find two recorded calls and fail the size
        // check.
        commands.clearCalls();
        if (state.installed)
            channel.installHandler();
        else
            channel.removeHandler();
        channel.setProtectAnswer(state.answer);

        EXPECT_EQ(test::waitFor(Dpapi::protect(kSecret)), QStringLiteral("QUJDRA=="));

        const QList<StandInCall> calls = commands.calls("powershell");
        ASSERT_EQ(calls.size(), 1);
        const StandInCall &call = calls.first();
        EXPECT_TRUE(call.hasStandardPowerShellSwitches()) << call.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(call.script(), dpapi_scripts::kProtect);
        const QByteArray base64 = kSecret.toUtf8().toBase64();
        EXPECT_EQ(call.input, base64);
        // The script reads standard input to its end, so it would wait forever if the input stayed
        // open.
        EXPECT_TRUE(call.inputClosed);
        // Neither the secret nor its Base64 form is part of the command line.
        const QString commandLine = call.args.join(QLatin1Char(' '));
        EXPECT_FALSE(commandLine.contains(QString::fromLatin1(base64)));
        EXPECT_FALSE(commandLine.contains(QStringLiteral("tok-")));
    }
}

TEST_F(DpapiTest, UnprotectFallsBackToPowerShellWithTheProtectedFormInTheScript) {
    // The expected types are the reverse of those for protect: here text is a usable answer and
    // bytes are the wrong type.
    const ChannelState states[] = {
        {"no handler", std::nullopt, false},
        {"error", MethodAnswer::error("dpapi_failed", "CryptUnprotectData failed")},
        {"not implemented", MethodAnswer::notImplemented()},
        {"empty text", MethodAnswer::success("")},
        {"bytes instead of text", MethodAnswer::success(bridge::ByteList{1, 2})},
    };
    commands.add(StandInRule::forProgram("powershell")
                     .scriptContains("ProtectedData]::Unprotect(")
                     .output(kSecret + "\r\n"));
    // This has to be well-formed Base64, because unprotect turns other text away before it reaches
    // the channel or PowerShell.
    const QString stored = QStringLiteral("c3RvcmVkIGJsb2I=");
    for (const ChannelState &state : states) {
        SCOPED_TRACE(state.name);
        commands.clearCalls();
        if (state.installed)
            channel.installHandler();
        else
            channel.removeHandler();
        channel.setUnprotectAnswer(state.answer);

        EXPECT_EQ(test::waitFor(Dpapi::unprotect(stored)), kSecret);

        const QList<StandInCall> calls = commands.calls("powershell");
        ASSERT_EQ(calls.size(), 1);
        EXPECT_TRUE(calls.first().hasStandardPowerShellSwitches());
        EXPECT_EQ(calls.first().script(), dpapi_scripts::unprotect(stored));
        EXPECT_TRUE(calls.first().input.isEmpty());
        EXPECT_TRUE(calls.first().inputClosed);
    }
}

TEST_F(DpapiTest, FailedPowerShellGivesNone) {
    channel.removeHandler();
    struct Case {
        const char *name;
        std::optional<StandInRule> rule; // none: no rule answers (the stand-in exits with 97)
    };
    // The first row prints well-formed Base64 but exits with 1, so good output alone is not enough
    // for a result.
    const Case cases[] = {
        {"non-zero exit with output", StandInRule::forProgram("powershell").exitCode(1).output("QUJD")},
        {"empty output", StandInRule::forProgram("powershell").output("")},
        {"only white space", StandInRule::forProgram("powershell").output(" \r\n")},
        {"no answer", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A rule left from the previous row could otherwise answer in the row that wants no
        // answer.
        commands.clearRules();
        if (c.rule)
            commands.add(*c.rule);
        EXPECT_EQ(test::waitFor(Dpapi::protect(kSecret)), std::nullopt);
        EXPECT_EQ(test::waitFor(Dpapi::unprotect(QStringLiteral("QUJD"))), std::nullopt);
    }

    // A protection run that prints anything but a protected form gives none: it must never end
    // up in place of a stored session.
    commands.setRules({StandInRule::forProgram("powershell").output("WARNING: something odd")});
    EXPECT_EQ(test::waitFor(Dpapi::protect(kSecret)), std::nullopt);
}

TEST_F(DpapiTest, MissingPowerShellGivesNone) {
    channel.removeHandler();
    QTemporaryDir emptyFolder;
    ASSERT_TRUE(emptyFolder.isValid());
    const QByteArray path = qgetenv("PATH");
    // With an empty folder as the whole search path, looking up powershell by name finds nothing,
    // so the process cannot start.
    qputenv("PATH", QFile::encodeName(emptyFolder.path()));
    const std::optional<QString> protectedText = test::waitFor(Dpapi::protect(kSecret));
    const std::optional<QString> plain = test::waitFor(Dpapi::unprotect(QStringLiteral("QUJD")));
    // PATH is put back before the results are checked, so later tests can find their programs
    // again.
    qputenv("PATH", path);
    EXPECT_EQ(protectedText, std::nullopt);
    EXPECT_EQ(plain, std::nullopt);
}

TEST_F(DpapiTest, TextThatIsNotBase64GivesNoneWithoutAnyCall) {
    // This rule would answer a run with the secret, so a call that slipped through would give a
    // value instead of none.
    commands.add(StandInRule::forProgram("powershell").output(kSecret));
    // The rows hold characters outside the alphabet, a quote, a length of 3 that is no multiple of
    // 4, an inner blank and an empty text. The quote matters because the script puts the text
    // between single quotes, where it would end the literal early.
    for (const QString &text : {QStringLiteral("not base64!"), QStringLiteral("QUJD'"), QStringLiteral("QUJ"),
                                QStringLiteral("QU JD"), QString()}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(test::waitFor(Dpapi::unprotect(text)), std::nullopt);
    }
    EXPECT_TRUE(channel.calls().empty());
    EXPECT_TRUE(commands.calls().isEmpty());
}
