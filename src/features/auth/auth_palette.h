#pragma once

#include <QColor>

class QWidget;

// The sign-in pages' own colours: always the dark look, whatever mode the user chose; only the
// accent follows the user's choice, in its dark-mode value.
namespace auth_palette {

inline QColor background() {
    return QColor(0x08, 0x09, 0x0B);
}
// The form card's fill; the card blurs what lies behind it.
inline QColor card() {
    return QColor(0x08, 0x09, 0x0B, 184);
}
inline QColor cardBorder() {
    return QColor(255, 255, 255, 20);
}
inline QColor fieldFill() {
    return QColor(0x0E, 0x0F, 0x13);
}
inline QColor neutralBorder() {
    return QColor(0x2A, 0x2B, 0x31);
}
inline QColor mutedText() {
    return QColor(0x73, 0x73, 0x7A);
}
inline QColor secondaryText() {
    return QColor(0xA1, 0xA1, 0xA6);
}
inline QColor primaryText() {
    return QColor(0xF2, 0xF2, 0xF3);
}
inline QColor tileFill() {
    return QColor(0x19, 0x1A, 0x1F);
}
inline QColor dialogBackground() {
    return QColor(0x12, 0x13, 0x17);
}

// The accent of the current choice in its dark-mode value.
QColor accentRed();

} // namespace auth_palette

namespace auth {

// Whether the sign-in pages show Persian: the language code of the widget's locale is "fa".
bool isPersian(const QWidget *context);

} // namespace auth
