#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// How good a latency is for a server's country: each country has the latency that counts as ideal
// there, and a latency is shown in the colour of its grade.
class LocationPing {
public:
    LocationPing() = delete;

    enum class Grade { none, good, fair, poor };

    // Codes compare after trimming and lower-casing; an unknown, empty or missing code gives 100.
    static int idealMaxMs(const std::optional<QString> &code);
    // Good up to the ideal, fair up to one and a half times it (rounded), poor beyond.
    static Grade grade(std::optional<int> ms, const std::optional<QString> &code);
    // The grade's colour (ARGB) in the light or dark mode; poor takes the current accent colour.
    static quint32 color(std::optional<int> ms, const std::optional<QString> &code, bool isDark,
                         quint32 accentRed);
};
