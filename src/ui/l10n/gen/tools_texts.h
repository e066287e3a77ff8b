#pragma once

#include "ui/l10n/gen/l10n_text.h"

// The Tools page; the home screen passes the title and the subtitle.
inline constexpr L10nText kToolsTitle{u"Tools", u"ابزارها"};
inline constexpr L10nText kToolsSubtitle{u"Diagnostics and maintenance for your connection.",
                                         u"ابزارهای عیب\u200cیابی و نگهداری اتصال شما."};
