#pragma once

#include <QString>

#include <array>
#include <optional>

// The five accent colours the user can choose; stored by name ("ruby" … "amber").
enum class AppAccent { ruby, ocean, violet, emerald, amber };

inline constexpr std::array<AppAccent, 5> kAllAccents = {AppAccent::ruby, AppAccent::ocean, AppAccent::violet,
                                                         AppAccent::emerald, AppAccent::amber};

QString accentName(AppAccent accent);
// The accent stored under that name; none for any other text.
std::optional<AppAccent> accentNamed(const QString &name);
