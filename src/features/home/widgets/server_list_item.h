#pragma once

#include "core/models/server.h"

#include <QRect>
#include <QString>

#include <optional>

class QPainter;
class QWidget;

// One row of the locations drawer: flag, country, latency label and favourite star. The drawer
// paints its rows in one list that builds nothing per row; a tap on the star toggles the
// favourite, a tap anywhere else selects the server.
class ServerListItem {
public:
    struct Input {
        Server server;
        bool selected = false;
        bool favourite = false;
        std::optional<int> latency;
        bool measured = false;
        bool measuring = false;

        friend bool operator==(const Input &, const Input &) = default;
    };
    // What moves on the row at the moment of painting.
    struct Look {
        // How far the selected look shows, 0 to 1: it fades in and out as the selection moves.
        double selection = 0;
        double hover = 0;
        bool rowFocused = false;
        bool starFocused = false;
        qint64 clockMs = 0;
    };

    static constexpr int kHeight = 56;

    // The star's box within a row's box.
    static QRect starRect(const QRect &row);
    // What the latency label shows: a spinner (empty text), "Timeout", or "<n> ms".
    static QString pingText(const Input &input);
    static bool pingSpins(const Input &input) { return input.measuring || !input.measured; }
    // Paints the row; true while its spinner turns. `flagWaiter` repaints when the flag arrives.
    static bool paint(QPainter &painter, const QRect &row, const Input &input, const Look &look,
                      QWidget *flagWaiter);
};
