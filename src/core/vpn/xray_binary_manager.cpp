/*
 * Ties the Xray engine to the preparation code in EnginePreparation. Each method passes the
 * constants from xray(), plus its own arguments, to the function there that does the work, so
 * paths, releases and checks are decided in that one place and nothing is stored here.
 */
#include "core/vpn/xray_binary_manager.h"

#include "core/vpn/engine_constants.h"
#include "core/vpn/engine_preparation.h"

namespace {

const EngineConstants &xray() {
    return EngineConstants::xray();
}

} // namespace

// Not a coroutine itself: the task made by EnginePreparation goes straight to the caller, and a
// failure inside it surfaces where that task is awaited.
QCoro::Task<QString> XrayBinaryManager::ensureBinary(EngineProgressCallback onProgress) {
    return EnginePreparation::ensureBinary(xray(), std::move(onProgress));
}

QString XrayBinaryManager::installDir() {
    return EnginePreparation::installDir(xray());
}

QString XrayBinaryManager::exePath() {
    return EnginePreparation::exePath(xray());
}

QString XrayBinaryManager::_digestPath() {
    return EnginePreparation::digestPath(xray());
}

QCoro::Task<bool> XrayBinaryManager::_installationReady() {
    return EnginePreparation::installationReady(xray());
}

QCoro::Task<std::optional<EngineRelease>> XrayBinaryManager::_fetchLatestRelease() {
    return EnginePreparation::fetchLatestRelease(xray());
}

EngineRelease XrayBinaryManager::_pinnedRelease() {
    return EnginePreparation::pinnedRelease(xray());
}

QString XrayBinaryManager::_temporaryArchivePath(const QString &version) {
    return EnginePreparation::temporaryArchivePath(xray(), version);
}

// The arguments are taken by value and moved on because this function's own copies end when it
// returns, which can be before the download has finished.
QCoro::Task<> XrayBinaryManager::_download(EngineRelease release, QString archivePath,
                                           EngineProgressCallback onProgress) {
    return EnginePreparation::download(xray(), std::move(release), std::move(archivePath),
                                       std::move(onProgress));
}

QCoro::Task<> XrayBinaryManager::_verifyArchive(QString archivePath, EngineRelease release) {
    return EnginePreparation::verifyArchive(xray(), std::move(archivePath), std::move(release));
}

QCoro::Task<bool> XrayBinaryManager::_extract(QString archivePath) {
    return EnginePreparation::extract(xray(), std::move(archivePath));
}
