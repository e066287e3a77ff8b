// The "zelmo/windows" channel as the host offers it: the real handler over the libsodium
// protection, called through a messenger as the app calls it.
#include "host/common/windows_channel_handler.h"
#include "host/linux/sodium_secret_protector.h"

#include "bridge/local_messenger.h"
#include "bridge/windows_channel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using bridge::ByteList;
using bridge::ChannelValue;
using bridge::MethodOutcome;

namespace {

// Drives protect and unprotect calls through an in-process messenger into the real handler, then
// checks the bytes, the errors and the key file left on disk. The helper joins one protector on a
// key folder to one messenger, so two helpers on the same folder act as two runs of the app, and
// on different folders as two users. Protecting creates the key when there is none, while
// unprotecting does not, so tests that need a key protect something first. The handler must answer
// before it returns, and call depends on that to hand back the outcome at once.
class WindowsChannel {
public:
    explicit WindowsChannel(const QString &keyFolder) : protector(keyFolder) {
        // The handler captures this, so the object must stay at its address for as long as the
        // messenger can call it.
        messenger.setMethodCallHandler(bridge::kWindowsChannel,
                                       [this](const bridge::MethodCall &call, bridge::PendingResult result) {
                                           handleWindowsChannelCall(protector, call, result);
                                           answeredBeforeReturn = result.answered();
                                       });
    }

    MethodOutcome call(const std::string &method, ChannelValue argument) {
        std::optional<MethodOutcome> outcome;
        // Reset before every call; otherwise the true left by an earlier call would hide a handler
        // that answers late.
        answeredBeforeReturn = false;
        messenger.invokeMethod(bridge::kWindowsChannel, bridge::MethodCall{method, std::move(argument)},
                               [&outcome](MethodOutcome o) { outcome = std::move(o); });
        EXPECT_TRUE(outcome.has_value());
        EXPECT_TRUE(answeredBeforeReturn);
        // After a failed check the caller still gets a defined outcome, one that counts as neither
        // success nor the expected error.
        return outcome.value_or(MethodOutcome::noHandler());
    }

    ByteList protect(const std::string &text) {
        const MethodOutcome outcome = call(bridge::kDpapiProtectMethod, text);
        EXPECT_TRUE(outcome.isSuccess());
        return outcome.isSuccess() ? outcome.value().asBytes() : ByteList{};
    }

    SodiumSecretProtector protector;
    bridge::LocalMessenger messenger;
    bool answeredBeforeReturn = false;
};

// A failed assert here leaves only this helper; the calling test goes on with its next line.
void expectError(const MethodOutcome &outcome, const char *code, const char *message) {
    ASSERT_TRUE(outcome.isError());
    EXPECT_EQ(outcome.errorCode(), code);
    EXPECT_EQ(outcome.errorMessage(), message);
    EXPECT_TRUE(outcome.errorDetails().isNone());
}

// The mask drops the file type but keeps the setuid, setgid and sticky bits, so an unexpected one
// of those also fails a comparison with 0700 or 0600.
mode_t modeOf(const QString &path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

class WindowsChannelTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    // Initializers run in declaration order: the folder path needs root, and the channel needs the
    // folder path. The folder itself is not created here, which leaves that to the protector.
    QString keyFolder = root.filePath("keys");
    QString keyFile = QDir(keyFolder).filePath("secret.key");
    WindowsChannel channel{keyFolder};
};

TEST_F(WindowsChannelTest, TextsRoundTripThroughTheProtectedForm) {
    for (const std::string &text :
         {std::string(), std::string("access-token.abc"),
          std::string("Zelmo \xe2\x80\x94 \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xf0\x9f\x8c\x8d"),
          std::string(4096, 'x')}) {
        const ByteList sealed = channel.protect(text);
        EXPECT_FALSE(sealed.empty()) << "also for the empty text";
        // An empty search text matches at the very first position, so this check would fail for it
        // although nothing leaked.
        if (!text.empty()) {
            EXPECT_EQ(std::search(sealed.begin(), sealed.end(), text.begin(), text.end()), sealed.end())
                << "the text is not in the clear";
        }
        const MethodOutcome opened = channel.call(bridge::kDpapiUnprotectMethod, sealed);
        ASSERT_TRUE(opened.isSuccess());
        EXPECT_EQ(opened.value(), ChannelValue(text));
    }
}

TEST_F(WindowsChannelTest, ProtectingTheSameTextTwiceGivesDifferentForms) {
    // Both calls use the same key, so the difference has to come from something fresh in each
    // call. Equal texts therefore cannot be recognised by comparing their protected forms.
    EXPECT_NE(channel.protect("same"), channel.protect("same"));
}

TEST_F(WindowsChannelTest, TheKeyIsPrivateAndKeptForTheNextRun) {
    const ByteList sealed = channel.protect("kept");
    EXPECT_EQ(modeOf(keyFolder), 0700u);
    EXPECT_EQ(modeOf(keyFile), 0600u);
    EXPECT_EQ(QFileInfo(keyFile).size(), 32);

    // A second protector on the same folder has to get the key from disk, as a restarted app
    // would.
    WindowsChannel nextRun(keyFolder);
    EXPECT_EQ(nextRun.call(bridge::kDpapiUnprotectMethod, sealed).value(), ChannelValue("kept"));
}

TEST_F(WindowsChannelTest, DataProtectedUnderAnotherKeyFails) {
    WindowsChannel otherUser(root.filePath("other-keys"));
    const ByteList theirs = otherUser.protect("their secret");
    // Without this the unprotect call would fail for lack of a key, and the test would say nothing
    // about a wrong one.
    channel.protect("makes this user's key");
    expectError(channel.call(bridge::kDpapiUnprotectMethod, theirs), bridge::kDpapiFailedErrorCode,
                bridge::kCryptUnprotectDataFailedMessage);
}

TEST_F(WindowsChannelTest, DamagedOrForeignBytesFail) {
    ByteList sealed = channel.protect("secret");
    ByteList flipped = sealed;
    // Flipping one bit keeps the length intact, so only a check of the content can notice it.
    flipped.back() ^= 0x01;
    ByteList cut(sealed.begin(), sealed.end() - 1);
    ByteList otherVersion = sealed;
    otherVersion[0] = 7;
    // The last two are a single byte and 40 zero bytes. All five give the same code and message,
    // so the caller cannot tell the kinds of damage apart.
    for (const ByteList &bytes : {flipped, cut, otherVersion, ByteList{1}, ByteList(40, 0)})
        expectError(channel.call(bridge::kDpapiUnprotectMethod, bytes), bridge::kDpapiFailedErrorCode,
                    bridge::kCryptUnprotectDataFailedMessage);
}

TEST_F(WindowsChannelTest, UnprotectingWithoutAKeyFailsAndMakesNone) {
    // Sixty bytes are enough to pass the argument check, so the call gets as far as looking for
    // the key.
    expectError(channel.call(bridge::kDpapiUnprotectMethod, ByteList(60, 1)), bridge::kDpapiFailedErrorCode,
                bridge::kCryptUnprotectDataFailedMessage);
    EXPECT_FALSE(QFileInfo::exists(keyFile));
}

TEST_F(WindowsChannelTest, ArgumentsOfTheWrongTypeAreRefused) {
    for (const ChannelValue &notText : {ChannelValue(), ChannelValue(42), ChannelValue(ByteList{1, 2}),
                                        ChannelValue(bridge::ValueList{ChannelValue("a")})})
        expectError(channel.call(bridge::kDpapiProtectMethod, notText), bridge::kInvalidArgumentErrorCode,
                    bridge::kExpectedUtf8StringMessage);
    // An empty byte list counts as a wrong argument, whereas the single byte in the damage test is
    // accepted as an argument and then fails to open.
    for (const ChannelValue &notBytes : {ChannelValue(ByteList{}), ChannelValue(), ChannelValue("AQID"),
                                         ChannelValue(bridge::ValueList{1, 2})})
        expectError(channel.call(bridge::kDpapiUnprotectMethod, notBytes), bridge::kInvalidArgumentErrorCode,
                    bridge::kExpectedProtectedBytesMessage);
    EXPECT_FALSE(QFileInfo::exists(keyFile)) << "refused calls never reach the protection";
}

TEST_F(WindowsChannelTest, MethodNamesAreComparedExactly) {
    for (const char *method :
         {"DpapiProtect", "dpapiprotect", "dpapiUnProtect", "dpapiProtect ", "", "protect"})
        EXPECT_TRUE(channel.call(method, "text").isNotImplemented()) << method;
}

TEST_F(WindowsChannelTest, AKeyFileOthersCouldReadIsNeverUsedOrReplaced) {
    const ByteList sealed = channel.protect("secret");
    // Adds read access for others, giving mode 0604. The same channel used this key a moment ago,
    // so the refusals below show that the file is checked at each use, not just once.
    ASSERT_TRUE(QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadOther));
    QFile file(keyFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray key = file.readAll();
    file.close();

    expectError(channel.call(bridge::kDpapiProtectMethod, "new"), bridge::kDpapiFailedErrorCode,
                bridge::kCryptProtectDataFailedMessage);
    expectError(channel.call(bridge::kDpapiUnprotectMethod, sealed), bridge::kDpapiFailedErrorCode,
                bridge::kCryptUnprotectDataFailedMessage);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), key);
}

TEST_F(WindowsChannelTest, ADamagedKeyFileIsNotReplaced) {
    QDir().mkpath(keyFolder);
    QFile file(keyFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("short");
    file.close();
    // Private permissions rule out the refusal covered by the previous test and leave the 5-byte
    // length as the reason.
    QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    expectError(channel.call(bridge::kDpapiProtectMethod, "new"), bridge::kDpapiFailedErrorCode,
                bridge::kCryptProtectDataFailedMessage);
    // A replacement would be 32 bytes long. It would also make everything sealed under the earlier
    // key impossible to open.
    EXPECT_EQ(QFileInfo(keyFile).size(), 5);
}

} // namespace
