#include "core/updates/update_checker.h"

#include "support/stand_in_commands.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The letter case is mixed, so it equals the upper-case and lower-case answers used below only if
// the comparison ignores case.
const QString kThumbprint = QStringLiteral("89ABCDEF0123456789abcdef0123456789ABCDEF");

class Verification : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // An apostrophe in the folder name would end a single-quoted PowerShell string early, so
        // this path works in the script only when it is escaped.
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("O'Brien's files")));
        path = QDir::toNativeSeparators(root.filePath(QStringLiteral("O'Brien's files/ZelmoVPN-update.exe")));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QString validAnswer() const {
        return QStringLiteral(R"({"Status":"Valid","Thumbprint":"%1"})").arg(kThumbprint.toUpper());
    }

    QTemporaryDir root;
    QString path;
    const QByteArray content = QByteArrayLiteral("MZ installer bytes");
};

} // namespace

TEST_F(Verification, RunsTheExactScriptWithApostrophesDoubled) {
    StandInCommands commands;
    commands.add(StandInRule::forProgram(QStringLiteral("powershell")).output(validAnswer()));

    // The leading blank has to be trimmed from the expected thumbprint for this to pass.
    EXPECT_TRUE(test::waitFor(UpdateChecker::verifyAuthenticode(path, QStringLiteral(" ") + kThumbprint)));

    // Inside single quotes PowerShell reads two apostrophes as one literal one, so O'Brien's
    // becomes O''Brien''s.
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    // The whole script is compared as text, so a change to its wording in the checker has to be
    // repeated here.
    const QString script =
        QStringLiteral("$s = Get-AuthenticodeSignature -LiteralPath '") + quoted +
        QStringLiteral("'; [PSCustomObject]@{ Status = [string]$s.Status; Thumbprint = "
                       "[string]$s.SignerCertificate.Thumbprint } | ConvertTo-Json -Compress");
    const QList<StandInCall> calls = commands.calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].isProgram(QStringLiteral("powershell"))) << calls[0].program.toStdString();
    EXPECT_EQ(calls[0].args, StandInCall::standardPowerShellArgs(script));
}

TEST_F(Verification, RefusesEverythingButAValidSignatureOfThatSigner) {
    const QString other = QStringLiteral("1111111111111111111111111111111111111111");
    struct Case {
        QString output;
        int exitCode;
        bool accepted;
    };
    // Two answers pass, and the second shows that the case of keys, status and thumbprint is
    // ignored. The third pairs a perfect answer with exit code 1, so the exit code alone is enough
    // to refuse.
    const Case cases[] = {
        {validAnswer(), 0, true},
        {QStringLiteral(R"({"status":"valid","thumbprint":"%1"})").arg(kThumbprint.toLower()), 0, true},
        {validAnswer(), 1, false},
        {QStringLiteral(R"({"Status":"Valid","Thumbprint":"%1"})").arg(other), 0, false},
        {QStringLiteral(R"({"Status":"NotSigned","Thumbprint":"%1"})").arg(kThumbprint), 0, false},
        {QStringLiteral(R"({"Status":"Valid"})"), 0, false},
        {QString(), 0, false},
    };
    for (const Case &c : cases) {
        StandInCommands commands;
        commands.add(
            StandInRule::forProgram(QStringLiteral("powershell")).output(c.output).exitCode(c.exitCode));
        EXPECT_EQ(test::waitFor(UpdateChecker::verifyAuthenticode(path, kThumbprint)), c.accepted)
            << c.output.toStdString() << " exit " << c.exitCode;
    }
}

TEST_F(Verification, NoScriptForAMissingFileOrWithoutAnExpectedSigner) {
    StandInCommands commands;
    // This answer would be accepted, so the refusals below must come before any script runs, as
    // the empty call list confirms.
    commands.add(StandInRule::forProgram(QStringLiteral("powershell")).output(validAnswer()));

    EXPECT_FALSE(
        test::waitFor(UpdateChecker::verifyAuthenticode(path + QStringLiteral(".gone"), kThumbprint)));
    EXPECT_FALSE(test::waitFor(UpdateChecker::verifyAuthenticode(path, QString())));
    EXPECT_TRUE(commands.calls().isEmpty());
}

TEST_F(Verification, NoPowerShellAtAllIsARefusal) {
    QTemporaryDir empty;
    const QByteArray savedPath = qgetenv("PATH");
    // With an empty folder as the whole PATH, no program can be found there by name. PATH is put
    // back before the result is judged.
    qputenv("PATH", QFile::encodeName(empty.path()));
    const bool accepted = test::waitFor(UpdateChecker::verifyAuthenticode(path, kThumbprint));
    qputenv("PATH", savedPath);
    EXPECT_FALSE(accepted);
}

TEST_F(Verification, Sha256ComparesTheFileWithTheTrimmedLowerCaseDigest) {
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(test::waitFor(UpdateChecker::verifySha256(path, digest)));
    EXPECT_TRUE(test::waitFor(
        UpdateChecker::verifySha256(path, QStringLiteral(" ") + digest.toUpper() + QStringLiteral("\n"))));
    EXPECT_FALSE(test::waitFor(UpdateChecker::verifySha256(path, QString(64, QLatin1Char('0')))));
    EXPECT_FALSE(test::waitFor(UpdateChecker::verifySha256(path + QStringLiteral(".gone"), digest)));
    // This is the SHA-256 of zero bytes. A missing file treated as empty content would match it,
    // so the refusal shows that a failed open is not hashed as nothing.
    const QString emptyDigest =
        QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_FALSE(test::waitFor(UpdateChecker::verifySha256(path + QStringLiteral(".gone"), emptyDigest)));
}
