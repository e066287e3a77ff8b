#include "ui/widgets/svg_path_data.h"

#include <QtMath>

#include <cmath>
#include <optional>

namespace SvgPathData {

namespace {

bool isSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// A cursor over the data; every read either consumes what it returns or fails.
class Reader {
public:
    explicit Reader(QStringView data) : _data(data) {}

    void skipSpace() {
        while (_at < _data.size() && isSpace(_data[_at]))
            ++_at;
    }
    // Whitespace and at most one comma between two values; a comma must have a value after it.
    void skipSeparator() {
        skipSpace();
        if (_at < _data.size() && _data[_at] == u',') {
            ++_at;
            _commaPending = true;
            skipSpace();
        }
    }
    bool commaPending() const { return _commaPending; }
    bool atEnd() {
        skipSpace();
        return _at >= _data.size();
    }
    QChar peek() const { return _at < _data.size() ? _data[_at] : QChar(); }
    QChar take() { return _data[_at++]; }
    // Whether a number (rather than a command or the end) comes next.
    bool numberNext() {
        skipSpace();
        const QChar c = peek();
        return isDigit(c) || c == u'-' || c == u'+' || c == u'.';
    }

    std::optional<double> number() {
        skipSpace();
        _commaPending = false;
        const qsizetype start = _at;
        if (_at < _data.size() && (_data[_at] == u'-' || _data[_at] == u'+'))
            ++_at;
        qsizetype digits = 0;
        while (_at < _data.size() && isDigit(_data[_at])) {
            ++_at;
            ++digits;
        }
        if (_at < _data.size() && _data[_at] == u'.') {
            ++_at;
            while (_at < _data.size() && isDigit(_data[_at])) {
                ++_at;
                ++digits;
            }
        }
        if (digits == 0)
            return std::nullopt;
        // An exponent only when digits follow it; "1e" leaves the "e" to fail as a command.
        if (_at < _data.size() && (_data[_at] == u'e' || _data[_at] == u'E')) {
            qsizetype next = _at + 1;
            if (next < _data.size() && (_data[next] == u'-' || _data[next] == u'+'))
                ++next;
            if (next < _data.size() && isDigit(_data[next])) {
                _at = next;
                while (_at < _data.size() && isDigit(_data[_at]))
                    ++_at;
            }
        }
        bool ok = false;
        const double value = _data.mid(start, _at - start).toString().toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        skipSeparator();
        return value;
    }

    // An arc's flag: a single 0 or 1, which may touch the next value ("a1 1 0 00 1 1").
    std::optional<bool> flag() {
        skipSpace();
        if (_at >= _data.size() || (_data[_at] != u'0' && _data[_at] != u'1'))
            return std::nullopt;
        _commaPending = false;
        const bool value = _data[_at++] == u'1';
        skipSeparator();
        return value;
    }

private:
    QStringView _data;
    qsizetype _at = 0;
    bool _commaPending = false;
};

// The largest coordinate a painter path keeps: it silently leaves out a point beyond it, which
// would draw a different shape. Such a point is an error of the data instead.
constexpr double kMaxCoordinate = 1e128;

bool representable(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::abs(p.x()) < kMaxCoordinate &&
           std::abs(p.y()) < kMaxCoordinate;
}

// (a / b) squared, where a zero a stays zero even over a zero or endless b.
double squaredRatio(double a, double b) {
    if (a == 0)
        return 0;
    const double r = a / b;
    return r * r;
}

// An elliptical arc from the current point as cubic curves: the endpoint form is turned into
// its centre form, then drawn in pieces of at most a quarter turn. The centre form is worked out
// in units of half the distance between the two points, so radii far smaller or far larger than
// that distance neither overflow nor lose the arc. False when a point of the arc cannot be kept.
bool arcTo(QPainterPath &path, QPointF from, double rx, double ry, double angleDegrees, bool large,
           bool sweep, QPointF to) {
    if (from == to)
        return true;
    rx = std::abs(rx);
    ry = std::abs(ry);
    const double phi = qDegreesToRadians(std::fmod(angleDegrees, 360.0));
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    const double dx = (from.x() - to.x()) / 2;
    const double dy = (from.y() - to.y()) / 2;
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    const double half = std::hypot(x1, y1);
    // A zero radius makes the arc a straight line, and so do two points too close to tell apart.
    if (rx == 0 || ry == 0 || half == 0) {
        path.lineTo(to);
        return true;
    }
    // An ellipse flatter than a number can say has no shape to draw.
    const double aspect = rx / ry;
    if (!std::isfinite(aspect) || aspect == 0)
        return false;
    // The half chord as a unit vector, and the radii in units of its length.
    const double ux = x1 / half;
    const double uy = y1 / half;
    double a = rx / half;
    double b = ry / half;
    const double lambda = squaredRatio(ux, a) + squaredRatio(uy, b);
    double cx1 = 0;
    double cy1 = 0;
    if (lambda >= 1) {
        // Radii too small for the two points grow, keeping their aspect, until they just reach:
        // the two points are then the ends of a diameter.
        a = std::hypot(ux, uy * aspect);
        b = a / aspect;
        if (!std::isfinite(a) || !std::isfinite(b) || b == 0)
            return false;
    } else if (!large && (lambda == 0 || std::max(a, b) * lambda < 2e-9)) {
        // Radii so large that the short way bends off the straight line by less than a
        // billionth of its length: the line it is.
        path.lineTo(to);
        return true;
    } else {
        double factor = std::sqrt((1 - lambda) / lambda);
        if (large == sweep)
            factor = -factor;
        cx1 = factor * aspect * uy;
        cy1 = -factor * ux / aspect;
    }
    const double startAngle = std::atan2((uy - cy1) / b, (ux - cx1) / a);
    double span = std::atan2((-uy - cy1) / b, (-ux - cx1) / a) - startAngle;
    if (!std::isfinite(startAngle) || !std::isfinite(span))
        return false;
    if (sweep && span < 0)
        span += 2 * M_PI;
    else if (!sweep && span > 0)
        span -= 2 * M_PI;
    // Back from units of the half chord.
    rx = a * half;
    ry = b * half;
    const double cx = cosPhi * cx1 * half - sinPhi * cy1 * half + (from.x() + to.x()) / 2;
    const double cy = sinPhi * cx1 * half + cosPhi * cy1 * half + (from.y() + to.y()) / 2;
    if (!std::isfinite(rx) || !std::isfinite(ry) || !representable(QPointF(cx, cy)))
        return false;

    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(span) / (M_PI / 2) - 1e-9)));
    const double step = span / pieces;
    const double handle = 4.0 / 3.0 * std::tan(step / 4);
    // A point of the ellipse and its tangent there, turned by the ellipse's rotation.
    const QPointF centre(cx, cy);
    auto turned = [cosPhi, sinPhi](double x, double y) {
        return QPointF(cosPhi * x - sinPhi * y, sinPhi * x + cosPhi * y);
    };
    auto pointAt = [&](double angle) { return centre + turned(rx * std::cos(angle), ry * std::sin(angle)); };
    auto tangentAt = [&](double angle) { return turned(-rx * std::sin(angle), ry * std::cos(angle)); };
    double angle = startAngle;
    for (int i = 0; i < pieces; ++i) {
        const double next = angle + step;
        const QPointF first = pointAt(angle) + handle * tangentAt(angle);
        const QPointF second = pointAt(next) - handle * tangentAt(next);
        const QPointF end = i == pieces - 1 ? to : pointAt(next);
        if (!representable(first) || !representable(second) || !representable(end))
            return false;
        path.cubicTo(first, second, end);
        angle = next;
    }
    return true;
}

// The commands of path data: ASCII letters only.
bool isCommand(QChar c) {
    return QStringView(u"MmLlHhVvCcSsQqTtAaZz").contains(c);
}

std::optional<QPainterPath> read(QStringView data) {
    Reader reader(data);
    QPainterPath path;
    QPointF current;
    QPointF subpathStart;
    // The second control point of the last curve, for the smooth forms' reflection.
    QPointF lastCubicControl;
    QPointF lastQuadControl;
    QChar previous;
    bool started = false;
    bool closed = false;

    if (reader.atEnd())
        return path;
    QChar command;
    while (!reader.atEnd()) {
        if (reader.numberNext()) {
            // A value after a command's own repeats the command; after a move it draws lines.
            if (command.isNull() || command == u'Z' || command == u'z')
                return std::nullopt;
            if (command == u'M')
                command = u'L';
            else if (command == u'm')
                command = u'l';
        } else {
            if (reader.commaPending())
                return std::nullopt;
            command = reader.take();
            if (!isCommand(command))
                return std::nullopt;
            reader.skipSpace();
        }
        // Data starts with a move.
        if (!started && command != u'M' && command != u'm')
            return std::nullopt;
        started = true;
        // Drawing on after a close starts a new subpath at the closed one's start.
        if (closed && command != u'M' && command != u'm' && command != u'Z' && command != u'z') {
            path.moveTo(current);
            closed = false;
        }

        const bool relative = command.isLower();
        const QPointF origin = relative ? current : QPointF();
        auto point = [&reader, &origin]() -> std::optional<QPointF> {
            const std::optional<double> x = reader.number();
            if (!x)
                return std::nullopt;
            const std::optional<double> y = reader.number();
            if (!y)
                return std::nullopt;
            const QPointF p = origin + QPointF(*x, *y);
            if (!representable(p))
                return std::nullopt;
            return p;
        };

        switch (command.toUpper().unicode()) {
        case u'M': {
            const std::optional<QPointF> p = point();
            if (!p)
                return std::nullopt;
            path.moveTo(*p);
            current = subpathStart = *p;
            closed = false;
            break;
        }
        case u'L': {
            const std::optional<QPointF> p = point();
            if (!p)
                return std::nullopt;
            path.lineTo(*p);
            current = *p;
            break;
        }
        case u'H': {
            const std::optional<double> x = reader.number();
            if (!x)
                return std::nullopt;
            current.setX(*x + origin.x());
            if (!representable(current))
                return std::nullopt;
            path.lineTo(current);
            break;
        }
        case u'V': {
            const std::optional<double> y = reader.number();
            if (!y)
                return std::nullopt;
            current.setY(*y + origin.y());
            if (!representable(current))
                return std::nullopt;
            path.lineTo(current);
            break;
        }
        case u'C':
        case u'S': {
            QPointF first;
            if (command.toUpper() == u'C') {
                const std::optional<QPointF> p = point();
                if (!p)
                    return std::nullopt;
                first = *p;
            } else {
                const bool afterCubic = QStringView(u"CcSs").contains(previous);
                first = afterCubic ? 2 * current - lastCubicControl : current;
                if (!representable(first))
                    return std::nullopt;
            }
            const std::optional<QPointF> second = point();
            if (!second)
                return std::nullopt;
            const std::optional<QPointF> end = point();
            if (!end)
                return std::nullopt;
            path.cubicTo(first, *second, *end);
            lastCubicControl = *second;
            current = *end;
            break;
        }
        case u'Q':
        case u'T': {
            QPointF control;
            if (command.toUpper() == u'Q') {
                const std::optional<QPointF> p = point();
                if (!p)
                    return std::nullopt;
                control = *p;
            } else {
                const bool afterQuad = QStringView(u"QqTt").contains(previous);
                control = afterQuad ? 2 * current - lastQuadControl : current;
                if (!representable(control))
                    return std::nullopt;
            }
            const std::optional<QPointF> end = point();
            if (!end)
                return std::nullopt;
            path.quadTo(control, *end);
            lastQuadControl = control;
            current = *end;
            break;
        }
        case u'A': {
            const std::optional<double> rx = reader.number();
            const std::optional<double> ry = rx ? reader.number() : std::nullopt;
            const std::optional<double> angle = ry ? reader.number() : std::nullopt;
            const std::optional<bool> large = angle ? reader.flag() : std::nullopt;
            const std::optional<bool> sweep = large ? reader.flag() : std::nullopt;
            const std::optional<QPointF> end = sweep ? point() : std::nullopt;
            if (!end)
                return std::nullopt;
            if (!arcTo(path, current, *rx, *ry, *angle, *large, *sweep, *end))
                return std::nullopt;
            current = *end;
            break;
        }
        case u'Z':
            path.closeSubpath();
            current = subpathStart;
            closed = true;
            break;
        default:
            return std::nullopt;
        }
        previous = command;
    }
    if (reader.commaPending())
        return std::nullopt;
    return path;
}

} // namespace

QPainterPath parse(QStringView data) {
    if (data.size() > kMaxLength)
        return QPainterPath();
    return read(data).value_or(QPainterPath());
}

} // namespace SvgPathData
