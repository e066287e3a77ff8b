#pragma once

#include "core/common/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The signed-in user's access and refresh tokens, in "session.dat" in the app data folder: one
// line of Base64 text of the current user's protected form (Dpapi) of the session object's
// compact JSON. Nothing is ever written in the clear. The tokens are read from the file again on
// every call; a "session.json" in the clear from an earlier version is converted on the first
// read and deleted.
//
// Reading never fails (any failure reads as no tokens), except that a token of the wrong JSON type
// fails the getter with TypeError. Writing never reports failure. When the tokens cannot be
// stored protected, or "session.dat" holds a protected session that cannot be opened right now
// (which writing over it would lose), the new tokens are kept in this process's memory instead and
// are gone when it ends; they never reach the disk.
class TokenStorage {
public:
    TokenStorage() = delete;

    static QCoro::Task<std::optional<QString>> getAccessToken();
    static QCoro::Task<std::optional<QString>> getRefreshToken();
    // Both keys set in the stored session object; its other keys stay as they are.
    static QCoro::Task<void> saveTokens(QString accessToken, QString refreshToken);
    // Only "accessToken" set (after a session refresh).
    static QCoro::Task<void> saveAccessToken(QString accessToken);
    // Signs out: deletes "session.dat" and "session.json", each independently; a file that cannot
    // be deleted is emptied, which reads as absent. Forgets the remembered path and the tokens
    // held in memory. Never fails.
    static QCoro::Task<void> clear();

#ifndef ZELMO_PRODUCTION
    // Test-only: forget the remembered path and the tokens held in memory, touching no file.
    static void forgetForTesting();
#endif

private:
    // The session object as found on disk, and whether "session.dat" may be written over: not
    // when it exists but could not be read, or holds a protected form that could not be opened.
    struct Stored {
        Json session = Json::object();
        bool fileReplaceable = true;
    };

    // The path of "session.dat", made once per process (until clear()).
    static QCoro::Task<QString> _getFile();
    static QCoro::Task<QString> _legacyPlainFile();
    // The tokens held in memory when there are any, else the stored session object.
    static QCoro::Task<Json> _read();
    // The stored session object, converting an earlier version's "session.json" on the way.
    static QCoro::Task<Stored> _readFile();
    // Writes nothing, to disk or memory, when clear() ran since `clears` was taken (the count of
    // sign-outs when the save began).
    static QCoro::Task<void> _write(Json session, bool fileReplaceable, quint64 clears);
    static QCoro::Task<void> _update(Json changes);
};
