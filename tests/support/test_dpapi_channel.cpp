/*
 * Answers the protect and unprotect calls of the Windows channel with a reversible test format: a
 * fixed mark followed by the scrambled bytes. The constructor installs a handler on its own
 * messenger and makes that messenger the process-wide one. Each handled call is recorded and then
 * passed to answer(), where a preset answer takes precedence. The static helpers use the same
 * format, so blobs made by a test and blobs made through the channel are interchangeable.
 */
#include "support/test_dpapi_channel.h"

#include "bridge/windows_channel.h"
#include "core/common/method_channel_client.h"

#include <algorithm>

namespace {

const QByteArray kMark = QByteArrayLiteral("TEST-DPAPI:");
constexpr char kScramble = 0x5A;

// XOR with a constant undoes itself, so one function serves both directions: 'A' (0x41) becomes
// 0x1B, and 0x1B becomes 0x41 again. The parameter is taken by value, so the caller's bytes stay
// unchanged.
QByteArray scrambled(QByteArray bytes) {
    for (char &byte : bytes)
        byte = char(byte ^ kScramble);
    return bytes;
}

QByteArray toQByteArray(const bridge::ByteList &bytes) {
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

TestDpapiChannel::TestDpapiChannel() {
    // The handler goes in first, so the messenger is never visible to the process without one.
    installHandler();
    MethodChannelClient::setProcessMessenger(&_messenger);
}

TestDpapiChannel::~TestDpapiChannel() {
    // Cleared only while this messenger is still the installed one, so a channel that replaced it
    // meanwhile stays in place.
    if (MethodChannelClient::processMessenger() == &_messenger)
        MethodChannelClient::setProcessMessenger(nullptr);
}

// Empty input gives the bare mark, which unprotectBytes() turns back into an empty array rather
// than none.
QByteArray TestDpapiChannel::protectBytes(const QByteArray &plain) {
    return kMark + scrambled(plain);
}

std::optional<QByteArray> TestDpapiChannel::unprotectBytes(const QByteArray &blob) {
    if (!blob.startsWith(kMark))
        return std::nullopt;
    return scrambled(blob.mid(kMark.size()));
}

QString TestDpapiChannel::protectedBase64(const QString &text) {
    return QString::fromLatin1(protectBytes(text.toUtf8()).toBase64());
}

std::optional<QString> TestDpapiChannel::openBase64(const QString &base64) {
    // Trimming comes first because decoding stops at any character outside Base64, and a trailing
    // line break would otherwise make a good text fail.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const std::optional<QByteArray> plain = unprotectBytes(decoded.decoded);
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

// Calls made while the handler is away are not recorded either, since the handler does the
// recording.
void TestDpapiChannel::removeHandler() {
    _messenger.setMethodCallHandler(bridge::kWindowsChannel, {});
}

void TestDpapiChannel::installHandler() {
    _messenger.setMethodCallHandler(bridge::kWindowsChannel,
                                    [this](const bridge::MethodCall &call, bridge::PendingResult result) {
                                        // Recorded before the answer is worked out, so callCount()
                                        // includes calls that get an error or a preset answer.
                                        _calls.push_back(call);
                                        result.answer(answer(call));
                                    });
}

int TestDpapiChannel::callCount(const std::string &method) const {
    return int(std::count_if(_calls.cbegin(), _calls.cend(),
                             [&method](const bridge::MethodCall &call) { return call.method == method; }));
}

bridge::MethodAnswer TestDpapiChannel::answer(const bridge::MethodCall &call) const {
    using bridge::MethodAnswer;
    if (call.method == bridge::kDpapiProtectMethod) {
        // The preset answer is returned before the argument is looked at, so it also replaces the
        // error for an argument of the wrong type.
        if (_protectAnswer)
            return *_protectAnswer;
        if (!call.argument.isText())
            return MethodAnswer::error(bridge::kInvalidArgumentErrorCode, bridge::kExpectedUtf8StringMessage);
        const QByteArray blob = protectBytes(QByteArray::fromStdString(call.argument.asText()));
        return MethodAnswer::success(bridge::ByteList(blob.cbegin(), blob.cend()));
    }
    if (call.method == bridge::kDpapiUnprotectMethod) {
        if (_unprotectAnswer)
            return *_unprotectAnswer;
        // Empty bytes are an argument error, whereas non-empty bytes without the mark get the
        // decryption error below.
        if (!call.argument.isBytes() || call.argument.asBytes().empty())
            return MethodAnswer::error(bridge::kInvalidArgumentErrorCode,
                                       bridge::kExpectedProtectedBytesMessage);
        const std::optional<QByteArray> plain = unprotectBytes(toQByteArray(call.argument.asBytes()));
        if (!plain)
            return MethodAnswer::error(bridge::kDpapiFailedErrorCode,
                                       bridge::kCryptUnprotectDataFailedMessage);
        return MethodAnswer::success(plain->toStdString());
    }
    return MethodAnswer::notImplemented();
}
