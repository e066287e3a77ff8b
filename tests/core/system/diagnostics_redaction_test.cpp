#include "core/system/diagnostics_redaction.h"
#include "core/vpn/diagnostics_service.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *name;
    QString input;
    QString expected;
};

// Raw literals keep the backslashes of Windows paths as they appear in a log.
QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

TEST(DiagnosticsRedaction, MasksEachKindOfSecretInOrderAndLeavesTheRestAlone) {
    const QList<Case> cases = {
        // 1. VLESS links, whole, up to a blank or a quote; any case of the scheme.
        {"vless link",
         text("link vless://0f1e2d3c-aaaa-bbbb@srv.example.com:443?security=tls&sni=x#Frankfurt end"),
         text("link vless://[REDACTED] end")},
        {"vless link in quotes", text(R"(uri="VLESS://id@h:1?type=ws" next)"),
         text(R"(uri="vless://[REDACTED]" next)")},
        // The link's user id, query "uuid=" and e-mail-like part go with the link, before the later
        // rules could match pieces of it.
        {"vless link masked whole", text("vless://user@mail.example.com:443?uuid=abc-123&token=t9#x"),
         text("vless://[REDACTED]")},
        // 2. Bearer tokens, before the token rule could see a JSON web token in them.
        {"bearer header", text("Authorization: Bearer abc.DEF-123_~x trailing"),
         text("Authorization: Bearer [REDACTED] trailing")},
        {"jwt inside bearer",
         text("authorization: bearer   eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl"),
         text("authorization: Bearer [REDACTED]")},
        // 3. JSON web tokens standing alone; the prefix is case-sensitive and must start a word.
        {"jwt", text("session eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln-_x end"),
         text("session [JWT_REDACTED] end")},
        {"not a jwt: upper case", text("EYJhbGci.eyJzdWIi.c2ln"), text("EYJhbGci.eyJzdWIi.c2ln")},
        {"not a jwt: inside a word", text("xeyJhbGci.eyJzdWIi.c2ln"), text("xeyJhbGci.eyJzdWIi.c2ln")},
        // 4. Values of the secret keys, up to a blank, comma, quote or closing brace.
        {"token value ends at a comma", text("token=abc123, next"), text("token=[REDACTED], next")},
        {"uuid value ends at a blank", text("uuid=abc def"), text("uuid=[REDACTED] def")},
        {"json keys", text(R"({"accessToken":"a.b.c","refreshToken": "r1","password":"p w"})"),
         text(R"({"accessToken":"[REDACTED]","refreshToken": "[REDACTED]","password":"[REDACTED]"})")},
        {"key case and quote", text("{Token: abc} subId='s-1'"),
         text("{Token: [REDACTED]} subId='[REDACTED]'")},
        {"not a key: tokens", text("tokens: 5"), text("tokens: 5")},
        // 5. Subscription paths keep their prefix.
        {"subscription path", text("GET https://sub.example.com/SUB/AbC_12-3?x=1"),
         text("GET https://sub.example.com/SUB/[REDACTED]?x=1")},
        // 6. E-mail addresses, any case.
        {"email", text("mail User.Name+tag@Example.CO.uk now"), text("mail [EMAIL_REDACTED] now")},
        // 7. The Windows user name in profile paths, up to the next backslash or blank.
        {"profile path", text(R"(C:\Users\user1\AppData\Local)"), text(R"(C:\Users\[USER]\AppData\Local)")},
        {"profile path, other case", text(R"(c:\users\Ali Reza\x)"), text(R"(C:\Users\[USER] Reza\x)")},
        // Everything else stays as it was.
        {"plain line", text("[2026-03-07T09:05:41.123] INFO  Connected to 203.0.113.7:443 in 120 ms"),
         text("[2026-03-07T09:05:41.123] INFO  Connected to 203.0.113.7:443 in 120 ms")},
        {"persian", text("اتصال برقرار شد"), text("اتصال برقرار شد")},
        {"other path", text(R"(D:\Games\Users\x)"), text(R"(D:\Games\Users\x)")},
        {"empty", QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(redactDiagnostics(c.input).toStdString(), c.expected.toStdString());
    }
}

TEST(DiagnosticsRedaction, ReplacesEveryOccurrenceOnEveryLine) {
    const QString input = text("token=a1 and token=b2\n"
                               "x@example.com, y@example.org\n"
                               "vless://a vless://b\n");
    EXPECT_EQ(redactDiagnostics(input).toStdString(), "token=[REDACTED] and token=[REDACTED]\n"
                                                      "[EMAIL_REDACTED], [EMAIL_REDACTED]\n"
                                                      "vless://[REDACTED] vless://[REDACTED]\n");
}

TEST(DiagnosticsRedaction, ServiceForwardsToTheSameMasking) {
    const QString input = text(R"(Bearer abc token=1 C:\Users\me\x a@b.io)");
    EXPECT_EQ(DiagnosticsService::redactDiagnostics(input), redactDiagnostics(input));
    EXPECT_EQ(DiagnosticsService::redactDiagnostics(input).toStdString(),
              R"(Bearer [REDACTED] token=[REDACTED] C:\Users\[USER]\x [EMAIL_REDACTED])");
}

// A password may hold anything, so its value is masked to the end of its string or of its
// key=value run: none of it may get through, whatever characters it holds.
TEST(DiagnosticsRedaction, PasswordIsMaskedWholeWhateverItHolds) {
    const QList<Case> cases = {
        {"json string with blank, comma, brace and escaped quote",
         text(R"({"email":"x","password":"a1 b2, c3} d4\" e5'f6","remember":true})"),
         text(R"({"email":"x","password":"[REDACTED]","remember":true})")},
        {"single-quoted", text(R"(password='a1 b2, "c3"} d4' after)"), text("password='[REDACTED]' after")},
        {"key=value to the end of the line", text("login password=a1 b2, c3}\"d4'e5\nnext line"),
         text("login password=[REDACTED]\nnext line")},
        {"form body ends at the next field", text("email=x%40y&password=a1 b2,c3}&remember=1"),
         text("email=x%40y&password=[REDACTED]&remember=1")},
        {"key in any case, colon", text("{PASSWORD: hunter2} x"), text("{PASSWORD: [REDACTED]")},
        {"string cut off before its end", text(R"({"password":"a1 b2, c3)"),
         text(R"({"password":"[REDACTED])")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString redacted = redactDiagnostics(c.input);
        EXPECT_EQ(redacted.toStdString(), c.expected.toStdString());
        for (const char *piece : {"a1", "b2", "c3", "d4", "e5", "f6", "hunter2"})
            EXPECT_FALSE(redacted.contains(QLatin1String(piece))) << piece;
    }
}
