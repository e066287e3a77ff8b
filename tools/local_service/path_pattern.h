#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// A route's path: literal segments, ":name" for one segment captured under that name, and a
// last segment "*" for whatever follows (captured under "*", possibly empty).
// "/api/user/notifications/:id/read", "/releases/*".
class PathPattern {
public:
    explicit PathPattern(const QString &pattern);

    const QString &text() const { return _text; }
    // More literal segments make a route more specific than one that captures.
    int literalSegments() const { return _literals; }

    std::optional<QHash<QString, QString>> match(const QString &path) const;

private:
    QString _text;
    QStringList _segments;
    int _literals = 0;
    bool _rest = false;
};
