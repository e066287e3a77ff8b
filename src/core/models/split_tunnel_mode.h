#pragma once

#include <QString>

#include <optional>

// Which applications use the tunnel. Behaves like an enumeration (compare, switch, copy) and
// carries the stored name of each value.
class SplitTunnelMode {
public:
    enum Value {
        // Everything goes through the tunnel except the chosen applications; the default.
        bypassSelected = 0,
        // Only the chosen applications go through the tunnel.
        onlySelected = 1,
    };

    constexpr SplitTunnelMode() = default;
    constexpr SplitTunnelMode(Value value) : _value(value) {}
    constexpr operator Value() const { return _value; }

    constexpr int index() const { return static_cast<int>(_value); }

    // The stored text: "bypassSelected" or "onlySelected".
    QString name() const;

    // Exactly "onlySelected" (letter case counts) gives onlySelected; anything else, an absent
    // value included, gives the default.
    static SplitTunnelMode fromStorage(const std::optional<QString> &text);

private:
    Value _value = bypassSelected;
};
