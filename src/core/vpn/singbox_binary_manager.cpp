/*
 * Binds the shared engine preparation to the sing-box constants: the steps are passed to
 * EnginePreparation together with those constants, and no state is kept here between calls. A
 * change to how a step works therefore belongs in EnginePreparation.
 */
#include "core/vpn/singbox_binary_manager.h"

#include "core/vpn/engine_constants.h"
#include "core/vpn/engine_preparation.h"

namespace {

const EngineConstants &singbox() {
    return EngineConstants::singbox();
}

} // namespace

// Hands back the inner task without awaiting it, so this is no coroutine itself, and results and
// exceptions reach the caller's co_await directly.
QCoro::Task<QString> SingboxBinaryManager::ensureBinary(EngineProgressCallback onProgress) {
    return EnginePreparation::ensureBinary(singbox(), std::move(onProgress));
}

QString SingboxBinaryManager::_installDir() {
    return EnginePreparation::installDir(singbox());
}

QString SingboxBinaryManager::exePath() {
    return EnginePreparation::exePath(singbox());
}

QString SingboxBinaryManager::_digestPath() {
    return EnginePreparation::digestPath(singbox());
}

QCoro::Task<bool> SingboxBinaryManager::_installationReady() {
    return EnginePreparation::installationReady(singbox());
}

QCoro::Task<std::optional<EngineRelease>> SingboxBinaryManager::_fetchLatestRelease() {
    return EnginePreparation::fetchLatestRelease(singbox());
}

EngineRelease SingboxBinaryManager::_pinnedRelease() {
    return EnginePreparation::pinnedRelease(singbox());
}

QString SingboxBinaryManager::_temporaryArchivePath(const QString &version) {
    return EnginePreparation::temporaryArchivePath(singbox(), version);
}

// The arguments are taken by value and moved on, so the task does not depend on the caller's
// variables.
QCoro::Task<> SingboxBinaryManager::_download(EngineRelease release, QString archivePath,
                                              EngineProgressCallback onProgress) {
    return EnginePreparation::download(singbox(), std::move(release), std::move(archivePath),
                                       std::move(onProgress));
}

QCoro::Task<> SingboxBinaryManager::_verifyArchive(QString archivePath, EngineRelease release) {
    return EnginePreparation::verifyArchive(singbox(), std::move(archivePath), std::move(release));
}

QCoro::Task<bool> SingboxBinaryManager::_extract(QString archivePath) {
    return EnginePreparation::extract(singbox(), std::move(archivePath));
}

// Takes no engine constants, since a digest depends only on the file's bytes.
QCoro::Task<QString> SingboxBinaryManager::_fileDigest(QString path) {
    return EnginePreparation::fileDigest(std::move(path));
}
