#pragma once

#include "core/common/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// Describes this installation to the backend: a random device id kept in "device_id" in the app
// data folder, a hardware id derived from the Windows machine GUID, and the device payload that
// sign-in, registration and device registration send.
//
// The device id, and the outcome of the one registry query, are kept for the rest of the process:
// a query that failed is not repeated until the next start.
class DeviceId {
public:
    // What the hardware id's digest covers in front of the machine GUID.
    static constexpr const char *hardwareIdSalt = "pralo-tiq-vendurs-kabmix:";
    // Used when the host name is empty or cannot be read.
    static constexpr const char *fallbackDeviceName = "Windows PC";
    static constexpr qsizetype maxDeviceNameLength = 100;
    // A stored device id shorter than this (after trimming) is replaced by a new one.
    static constexpr qsizetype minStoredIdLength = 8;
    // A registry query still running after this long gives no hardware id, so sign-in never
    // waits on a stuck command.
    static constexpr std::chrono::milliseconds registryTimeout{10000};

    DeviceId() = delete;

    // The stored device id, or a new one written to the file when the file is missing or holds
    // fewer than 8 characters. Fails with AppError when the folder or a new file cannot be
    // written, or when the file exists but cannot be read (it is then left as it is).
    static QCoro::Task<QString> get();

    // The hardware id of this machine, or none when the registry cannot tell. Never fails. A call
    // made while the query runs waits for that query's outcome.
    static QCoro::Task<std::optional<QString>> hardwareId();

    // "zelmo-hw-" and the SHA-256 digest (lower-case hex) of the salt followed by the GUID,
    // trimmed and lower-cased.
    static QString hardwareIdFromMachineGuid(const QString &machineGuid);

    // A new object on each call: "deviceId", "hardwareId" (only when known), "deviceName",
    // "name", "platform". Fails as get() fails.
    static QCoro::Task<Json> apiPayload();

    // "zelmo-" and 32 lower-case hex digits from a cryptographically secure source.
    static QString _generate();

    // The host name, trimmed, "Windows PC" when empty, cut to its first 100 characters.
    static QString _deviceName();

    // The registry query's arguments for reg.exe.
    static QStringList _registryQueryArguments();

    // The trimmed MachineGuid value in reg.exe's output; none when the output is not UTF-8 or
    // names no GUID of at least 8 characters.
    static std::optional<QString> _machineGuidFromOutput(const QByteArray &output);

#ifndef ZELMO_PRODUCTION
    // Test seams: forget the kept device id and the registry query's outcome; read the host name
    // from the given text instead of the system (none goes back to the system's).
    static void resetCachesForTesting();
    static void setHostNameForTesting(std::optional<QString> hostName);
#endif
};
