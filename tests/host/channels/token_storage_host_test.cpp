// The app's session tokens stored through the host's real "zelmo/windows" channel.
#include "host/common/windows_channel_handler.h"
#include "host/linux/sodium_secret_protector.h"

#include "bridge/local_messenger.h"
#include "bridge/windows_channel.h"
#include "core/common/method_channel_client.h"
#include "core/storage/app_paths.h"
#include "core/storage/token_storage.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Connects the app's token storage to the host's handler through an in-process messenger, so both
// sides of the channel run for real.
class TokenStorageThroughHost : public ::testing::Test {
protected:
    TokenStorageThroughHost() {
        // The handler is installed before the messenger becomes the process-wide one, so no call
        // can find the channel unanswered. Counting here proves that the storage really goes
        // through the host.
        messenger.setMethodCallHandler(bridge::kWindowsChannel,
                                       [this](const bridge::MethodCall &call, bridge::PendingResult result) {
                                           ++calls;
                                           handleWindowsChannelCall(protector, call, result);
                                       });
        MethodChannelClient::setProcessMessenger(&messenger);
    }
    ~TokenStorageThroughHost() override {
        // Clears the tokens while the channel still works, then drops the process-wide pointer
        // before the messenger it refers to is destroyed.
        test::waitFor(TokenStorage::clear());
        MethodChannelClient::setProcessMessenger(nullptr);
    }

    // Gives the raw content, or an empty array when the file can't be opened.
    QByteArray sessionFile() {
        QFile file(QDir(test::waitFor(AppPaths::appDataDir()).path()).filePath("session.dat"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared before the protector that keeps its keys inside, so the folder is removed only
    // after the protector is gone.
    QTemporaryDir keys;
    SodiumSecretProtector protector{keys.filePath("keys")};
    bridge::LocalMessenger messenger;
    int calls = 0;
};

TEST_F(TokenStorageThroughHost, TokensRoundTripAndNeverReachTheDiskInTheClear) {
    // The characters outside ASCII check that the text encoding survives the whole way to the file
    // and back.
    const QString access = QStringLiteral("access-\u00e9\u062a-1");
    const QString refresh = QStringLiteral("refresh-2");
    test::waitFor(TokenStorage::saveTokens(access, refresh));

    EXPECT_EQ(test::waitFor(TokenStorage::getAccessToken()), access);
    EXPECT_EQ(test::waitFor(TokenStorage::getRefreshToken()), refresh);
    EXPECT_GE(calls, 3) << "one protect and an unprotect per read, all through the host";

    const QByteArray stored = sessionFile();
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains("refresh-2"));
    // The file holds the host's protected form: the host's key opens it.
    const QByteArray sealed = QByteArray::fromBase64(stored.trimmed());
    const std::optional<std::string> plain =
        protector.unprotect(bridge::ByteList(sealed.begin(), sealed.end()));
    ASSERT_TRUE(plain.has_value());
    // Together with the check on the raw file, this shows that the token is there, but readable
    // only after unprotecting.
    EXPECT_NE(plain->find("refresh-2"), std::string::npos);
}

TEST_F(TokenStorageThroughHost, AnAccessTokenUpdateKeepsTheRefreshToken) {
    test::waitFor(TokenStorage::saveTokens(QStringLiteral("a1"), QStringLiteral("r1")));
    // Both tokens share one stored session, so saving a new access token must carry the old
    // refresh token over: a1 becomes a2 while r1 stays.
    test::waitFor(TokenStorage::saveAccessToken(QStringLiteral("a2")));
    EXPECT_EQ(test::waitFor(TokenStorage::getAccessToken()), QStringLiteral("a2"));
    EXPECT_EQ(test::waitFor(TokenStorage::getRefreshToken()), QStringLiteral("r1"));
}

} // namespace
