/*
 * Holds two fixed sets of values, one for each engine, that the shared preparation reads. Each
 * function builds its set on the first call and gives the same read-only object from then on, so a
 * reference to it can be kept across suspensions. The pinned version, path, digest and size
 * describe one archive and have to change together.
 */
#include "core/vpn/engine_constants.h"

// "wintun.dll" is both extracted and a companion, so an archive without it leads to
// notReadyFailure unless the folder already holds the file. The two ".dat" files are extracted but
// not required. With no nothingExtractedFailure, an archive that brings none of the names goes on
// to the readiness test.
const EngineConstants &EngineConstants::xray() {
    static const EngineConstants constants{
        .key = QStringLiteral("xray"),
        .folderName = QStringLiteral("xray"),
        .exeName = QStringLiteral("xray.exe"),
        .digestName = QStringLiteral("xray.sha256"),
        .companions = {QStringLiteral("wintun.dll")},
        .releaseApiPath = QStringLiteral("/repos/XTLS/Xray-core/releases/latest"),
        .assetNamePattern = QStringLiteral("Xray-windows-64.zip"),
        .pinnedVersion = QStringLiteral("26.3.27"),
        .pinnedArchivePath = QStringLiteral("/XTLS/Xray-core/releases/download/v26.3.27/Xray-windows-64.zip"),
        .pinnedSha256 = QStringLiteral("d004c39288ce9ada487c6f398c7c545f7d749e44bdfdd59dbc9f865afba4e1ad"),
        .pinnedSize = 20913304,
        .archivePrefix = QStringLiteral("zelmovpn_xray_"),
        .selection = Selection::byLastPathPart,
        .extractedNames = {QStringLiteral("xray.exe"), QStringLiteral("wintun.dll"),
                           QStringLiteral("geoip.dat"), QStringLiteral("geosite.dat")},
        .statusFailure = QStringLiteral("Xray download failed: HTTP %1"),
        .sizeFailure = QStringLiteral("Xray archive size mismatch (expected %1, got %2)"),
        .digestFailure = QStringLiteral("Xray archive checksum verification failed"),
        .nothingExtractedFailure = std::nullopt,
        .notReadyFailure = QStringLiteral("Xray or WinTun is missing after extraction"),
    };
    return constants;
}

// The asset name depends on the version: "1.13.16" turns the pattern into
// "sing-box-1.13.16-windows-amd64.zip". firstEndingWith reads only the first extracted name, so a
// second one would be ignored. sizeFailure has no "%1" or "%2", so its text stays the same
// whatever the sizes are.
const EngineConstants &EngineConstants::singbox() {
    static const EngineConstants constants{
        .key = QStringLiteral("singbox"),
        .folderName = QStringLiteral("bin"),
        .exeName = QStringLiteral("sing-box.exe"),
        .digestName = QStringLiteral("sing-box.sha256"),
        .companions = {},
        .releaseApiPath = QStringLiteral("/repos/SagerNet/sing-box/releases/latest"),
        .assetNamePattern = QStringLiteral("sing-box-%1-windows-amd64.zip"),
        .pinnedVersion = QStringLiteral("1.13.16"),
        .pinnedArchivePath = QStringLiteral(
            "/SagerNet/sing-box/releases/download/v1.13.16/sing-box-1.13.16-windows-amd64.zip"),
        .pinnedSha256 = QStringLiteral("6cbf90ec4ee87122ffce09b73928fb31e763bc1c75a119f79c61d24734c78807"),
        .pinnedSize = 20977878,
        .archivePrefix = QStringLiteral("zelmovpn_singbox_"),
        .selection = Selection::firstEndingWith,
        .extractedNames = {QStringLiteral("sing-box.exe")},
        .statusFailure = QStringLiteral("Download failed: HTTP %1"),
        .sizeFailure = QStringLiteral("sing-box archive size verification failed"),
        .digestFailure = QStringLiteral("sing-box archive checksum verification failed"),
        .nothingExtractedFailure = QStringLiteral("sing-box.exe not found inside downloaded archive"),
        .notReadyFailure = QStringLiteral("sing-box.exe missing after extraction"),
    };
    return constants;
}
