/*
 * Reads an icon's XML in one pass, collecting a view box and one painter path per path element,
 * and later paints those paths by mapping the view box onto a given box. load() only fetches the
 * bytes; fromData() does the parsing. The result is all or nothing: a single bad path drops the
 * whole icon, so a half-read one is never returned.
 */
#include "ui/widgets/svg_icon.h"

#include "ui/widgets/svg_path_data.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>
#include <optional>

namespace {

constexpr qint64 kMaxFileSize = 256 * 1024;
constexpr int kMaxShapes = 64;

std::optional<QRectF> viewBoxOf(QStringView text) {
    // Runs of spaces and commas count as one separator, so "0,0 24 24" and "0 0 24 24" give the
    // same four parts.
    const QList<QStringView> parts =
        text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    double values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toDouble(&ok);
        if (!ok || !std::isfinite(values[i]))
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRectF(values[0], values[1], values[2], values[3]);
}

} // namespace

SvgIcon SvgIcon::load(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return SvgIcon();
    // Asks for one byte beyond the limit, so a file that holds more than its size said is still
    // turned down by fromData().
    return fromData(file.read(kMaxFileSize + 1));
}

SvgIcon SvgIcon::fromData(const QByteArray &data) {
    if (data.size() > kMaxFileSize)
        return SvgIcon();
    SvgIcon icon;
    std::optional<QRectF> viewBox;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == u"svg" && !viewBox) {
            viewBox = viewBoxOf(attributes.value(QLatin1String("viewBox")));
        } else if (xml.name() == u"path") {
            QPainterPath shape = SvgPathData::parse(attributes.value(QLatin1String("d")));
            if (shape.isEmpty())
                return SvgIcon();
            // A painter path starts out with the odd-even rule, while SVG's default is nonzero, so
            // the rule is set either way.
            shape.setFillRule(attributes.value(QLatin1String("fill-rule")) == u"evenodd" ? Qt::OddEvenFill
                                                                                         : Qt::WindingFill);
            icon._shapes.append(shape);
            if (icon._shapes.size() > kMaxShapes)
                return SvgIcon();
        }
    }
    if (xml.hasError() || !viewBox)
        return SvgIcon();
    icon._viewBox = *viewBox;
    return icon;
}

void SvgIcon::paint(QPainter &painter, const QRectF &box, const QColor &colour) const {
    if (isEmpty())
        return;
    painter.save();
    // Points go through these steps in reverse: view box origin to zero, scale, then move to the
    // box. With view box 0 0 24 24 and a 48 px box at (10, 10), the point (12, 12) lands on (34,
    // 34).
    painter.translate(box.topLeft());
    painter.scale(box.width() / _viewBox.width(), box.height() / _viewBox.height());
    painter.translate(-_viewBox.topLeft());
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (const QPainterPath &shape : _shapes)
        painter.drawPath(shape);
    painter.restore();
}
