/*
 * Splits a pattern once, then compares paths with it segment by segment; empty segments are
 * dropped on both sides, so doubled or trailing slashes make no difference.
 */
#include "path_pattern.h"

PathPattern::PathPattern(const QString &pattern) : _text(pattern) {
    _segments = pattern.split(u'/', Qt::SkipEmptyParts);
    if (!_segments.isEmpty() && _segments.last() == u"*") {
        _rest = true;
        _segments.removeLast();
    }
    for (const QString &segment : _segments) {
        if (!segment.startsWith(u':'))
            ++_literals;
    }
}

std::optional<QHash<QString, QString>> PathPattern::match(const QString &path) const {
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < _segments.size() || (!_rest && parts.size() != _segments.size()))
        return std::nullopt;
    QHash<QString, QString> params;
    for (qsizetype i = 0; i < _segments.size(); ++i) {
        const QString &segment = _segments[i];
        if (segment.startsWith(u':'))
            params.insert(segment.mid(1), parts[i]);
        else if (segment != parts[i])
            return std::nullopt;
    }
    if (_rest)
        params.insert(QStringLiteral("*"), parts.mid(_segments.size()).join(u'/'));
    return params;
}
