#pragma once

#include <QIcon>

// The window's and the tray's icon, drawn in code at the sizes a tray asks for.
QIcon hostIcon();
