#include "core/device/device_id.h"

#include "core/common/atomic_file.h"

#include "core/common/app_error.h"
#include "core/common/async_mutex.h"
#include "core/storage/app_paths.h"
#include "core/system/process_runner.h"
#include "core/system/system_programs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QSysInfo>

#include <array>

namespace {

const QString kDeviceIdFileName = QStringLiteral("device_id");
constexpr qsizetype kMinMachineGuidLength = 8;

// The process-wide caches.
std::optional<QString> cachedDeviceId;
bool hardwareIdAttempted = false;
std::optional<QString> cachedHardwareId;

std::optional<QString> hostNameOverride;

// A caller that arrives while the registry query runs waits for its outcome rather than taking
// the attempted flag for a finished query and sending its payload without the hardware id.
AsyncMutex &hardwareIdQueue() {
    static AsyncMutex queue;
    return queue;
}

QString nativePath(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// The trimmed content of an existing file; fails when it exists but cannot be read, so that a
// passing read error never replaces the installation's id.
std::optional<QString> readStoredId(const QString &path) {
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(nativePath(path), file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(nativePath(path), file.errorString()));
    return QString::fromUtf8(data).trimmed();
}

void writeId(const QString &path, const QString &id) {
    // Written beside the file and renamed over it, so no half-written id is ever left behind.
    atomicFile::write(path, id.toUtf8());
}

QCoro::Task<std::optional<QString>> queryHardwareId() {
    try {
        ProcessOptions options;
        options.timeout = DeviceId::registryTimeout;
        QCoro::Task<ProcessResult> running = ProcessRunner::run(
            SystemPrograms::path(QStringLiteral("reg.exe")), DeviceId::_registryQueryArguments(), options);
        const ProcessResult result = co_await running;
        if (result.crashed || result.exitCode != 0)
            co_return std::nullopt;
        const std::optional<QString> guid = DeviceId::_machineGuidFromOutput(result.standardOutput);
        if (!guid)
            co_return std::nullopt;
        co_return DeviceId::hardwareIdFromMachineGuid(*guid);
    } catch (const std::exception &) {
        // A missing command or one that ran past its time: the payload simply goes without.
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<QString> DeviceId::get() {
    if (cachedDeviceId)
        co_return QString(*cachedDeviceId);

    const QDir folder = co_await AppPaths::appDataDir();
    const QString path = folder.filePath(kDeviceIdFileName);
    const std::optional<QString> stored = readStoredId(path);
    if (stored && stored->size() >= minStoredIdLength) {
        cachedDeviceId = *stored;
        co_return QString(*stored);
    }
    const QString id = _generate();
    writeId(path, id);
    cachedDeviceId = id;
    co_return id;
}

QCoro::Task<std::optional<QString>> DeviceId::hardwareId() {
    const AsyncMutex::Guard guard = co_await hardwareIdQueue().lock();
    if (hardwareIdAttempted)
        co_return std::optional<QString>(cachedHardwareId);
    hardwareIdAttempted = true;
    QCoro::Task<std::optional<QString>> query = queryHardwareId();
    cachedHardwareId = co_await query;
    co_return std::optional<QString>(cachedHardwareId);
}

QString DeviceId::hardwareIdFromMachineGuid(const QString &machineGuid) {
    const QByteArray text = QByteArray(hardwareIdSalt) + machineGuid.trimmed().toLower().toUtf8();
    const QByteArray digest = QCryptographicHash::hash(text, QCryptographicHash::Sha256);
    return QStringLiteral("zelmo-hw-") + QString::fromLatin1(digest.toHex());
}

QCoro::Task<Json> DeviceId::apiPayload() {
    const QString name = _deviceName();
    QCoro::Task<std::optional<QString>> readingHardwareId = hardwareId();
    const std::optional<QString> hardware = co_await readingHardwareId;
    QCoro::Task<QString> readingDeviceId = get();
    const QString deviceId = co_await readingDeviceId;

    Json payload = Json::object();
    payload["deviceId"] = json::toStd(deviceId);
    if (hardware)
        payload["hardwareId"] = json::toStd(*hardware);
    payload["deviceName"] = json::toStd(name);
    payload["name"] = json::toStd(name);
    payload["platform"] = "windows";
    co_return payload;
}

QString DeviceId::_generate() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof(words));
    return QStringLiteral("zelmo-") + QString::fromLatin1(bytes.toHex());
}

QString DeviceId::_deviceName() {
    const QString name = (hostNameOverride ? *hostNameOverride : QSysInfo::machineHostName()).trimmed();
    if (name.isEmpty())
        return QString::fromLatin1(fallbackDeviceName);
    return name.left(maxDeviceNameLength);
}

QStringList DeviceId::_registryQueryArguments() {
    return {QStringLiteral("query"), QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Cryptography"),
            QStringLiteral("/v"), QStringLiteral("MachineGuid")};
}

std::optional<QString> DeviceId::_machineGuidFromOutput(const QByteArray &output) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(output);
    if (decoder.hasError())
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("MachineGuid\\s+REG_SZ\\s+([^\\r\\n]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    const QString guid = match.hasMatch() ? match.captured(1).trimmed() : QString();
    if (guid.size() < kMinMachineGuidLength)
        return std::nullopt;
    return guid;
}

#ifndef ZELMO_PRODUCTION
void DeviceId::resetCachesForTesting() {
    cachedDeviceId.reset();
    hardwareIdAttempted = false;
    cachedHardwareId.reset();
}
#endif

#ifndef ZELMO_PRODUCTION
void DeviceId::setHostNameForTesting(std::optional<QString> hostName) {
    hostNameOverride = std::move(hostName);
}
#endif
