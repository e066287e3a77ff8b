#pragma once

#include <QImage>

// The product mark: a shield holding a globe, circled by a ruby orbit. The dark picture is light
// on transparency (for dark backgrounds), the light picture dark on transparency.
enum class LogoBackground { Dark, Light };

QImage drawLogoMark(LogoBackground background, int size);
