#pragma once

#include "bridge/local_messenger.h"
#include "bridge/method_answer.h"
#include "bridge/method_call.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The host's "zelmo/windows" channel for tests, installed as the process messenger for the life of
// the object. It "protects" with a marked, scrambled copy of the bytes, so tests can make the
// protected form of any text, see that a stored file holds no text in the clear, and open what
// was protected (by this channel or by a stand-in PowerShell answering with protectedBase64()).
//
// Each method can be told to give another answer instead, or the handler can be taken away
// altogether (the host without the channel).
class TestDpapiChannel {
public:
    TestDpapiChannel();
    ~TestDpapiChannel();
    TestDpapiChannel(const TestDpapiChannel &) = delete;
    TestDpapiChannel &operator=(const TestDpapiChannel &) = delete;

    // The protected form of bytes and its reverse (none for a blob this channel did not make).
    static QByteArray protectBytes(const QByteArray &plain);
    static std::optional<QByteArray> unprotectBytes(const QByteArray &blob);
    // Base64 of the protected form of a text's UTF-8 bytes, as "session.dat" holds it.
    static QString protectedBase64(const QString &text);
    // The text a Base64 protected form holds; none when it is not one of this channel's.
    static std::optional<QString> openBase64(const QString &base64);

    // None: answer as the host does.
    void setProtectAnswer(std::optional<bridge::MethodAnswer> answer) { _protectAnswer = std::move(answer); }
    void setUnprotectAnswer(std::optional<bridge::MethodAnswer> answer) {
        _unprotectAnswer = std::move(answer);
    }
    void removeHandler();
    void installHandler();

    const std::vector<bridge::MethodCall> &calls() const { return _calls; }
    int callCount(const std::string &method) const;
    void clearCalls() { _calls.clear(); }

private:
    bridge::MethodAnswer answer(const bridge::MethodCall &call) const;

    bridge::LocalMessenger _messenger;
    std::optional<bridge::MethodAnswer> _protectAnswer;
    std::optional<bridge::MethodAnswer> _unprotectAnswer;
    std::vector<bridge::MethodCall> _calls;
};
