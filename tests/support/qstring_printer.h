#pragma once

// Readable QString values in test failure messages (also inside std::optional and containers).

#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}
