#pragma once

#include <QString>

#include <functional>
#include <optional>

// One step of getting an engine ready, for either engine: the download's fraction (none when the
// download does not announce its length, and outside the download) and the stage:
// "checking-version", "downloading", "extracting" or "ready".
struct SingboxProgress {
    std::optional<double> fraction;
    QString stage;

    friend bool operator==(const SingboxProgress &, const SingboxProgress &) = default;
};

// How engine preparation reports its steps; each call becomes one SingboxProgress.
using EngineProgressCallback = std::function<void(std::optional<double> fraction, const QString &stage)>;
