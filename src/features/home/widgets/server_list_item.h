#pragma once

#include "core/models/server.h"

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class FlagImage;
class HoverAnimation;

// One row of the locations drawer: flag, country, latency label and favourite star. A tap on the
// star toggles the favourite; a tap anywhere else selects the server.
class ServerListItem : public QWidget {
    Q_OBJECT
public:
    struct Input {
        Server server;
        bool selected = false;
        bool favourite = false;
        std::optional<int> latency;
        bool measured = false;
        bool measuring = false;
    };

    explicit ServerListItem(Input input, QWidget *parent = nullptr);

    const Input &input() const { return _input; }
    void setInput(Input input);
    QRect starRect() const;
    // What the latency label shows: a spinner (empty text), "Timeout", or "<n> ms".
    static QString pingText(const Input &input);
    static bool pingSpins(const Input &input) { return input.measuring || !input.measured; }
    QSize sizeHint() const override { return {480, 56}; }

signals:
    void tapped();
    void favouriteTapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Input _input;
    FlagImage *_flag;
    HoverAnimation *_hover;
    QVariantAnimation _spin;
};
