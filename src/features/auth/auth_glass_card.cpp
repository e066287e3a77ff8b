/*
 * Paints a card in three layers that share one rounded outline: the matching piece of the
 * backdrop's blurred image, the tint and the edge. When the backdrop is gone or its blurred image
 * is null, the first layer is skipped and the other two are still drawn.
 */
#include "features/auth/auth_glass_card.h"

#include "features/auth/auth_backdrop.h"
#include "features/auth/auth_palette.h"

#include <QPainter>
#include <QPainterPath>

AuthGlassCard::AuthGlassCard(AuthBackdrop *backdrop, QWidget *parent) : QWidget(parent), _backdrop(backdrop) {
    setObjectName(QStringLiteral("auth-glass-card"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(kMaxWidth);
}

void AuthGlassCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    if (_backdrop) {
        const QImage &blurred = _backdrop->blurred();
        if (!blurred.isNull()) {
            // Goes through the backdrop's parent, which must therefore be an ancestor of the card:
            // a card at (500, 80) over a backdrop at (20, 0) takes its piece from (480, 80),
            // unscaled.
            const QPoint origin = mapTo(_backdrop->parentWidget(), QPoint(0, 0)) - _backdrop->pos();
            painter.save();
            painter.setClipPath(shape);
            painter.drawImage(QRect(QPoint(0, 0), size()), blurred, QRect(origin, size()));
            painter.restore();
        }
    }
    painter.fillPath(shape, auth_palette::card());
    // A light edge along the top makes the glass read as raised without a drop shadow.
    QLinearGradient edge(box.topLeft(), box.bottomLeft());
    edge.setColorAt(0, QColor(255, 255, 255, 34));
    edge.setColorAt(0.35, auth_palette::cardBorder());
    edge.setColorAt(1, QColor(255, 255, 255, 12));
    painter.setPen(QPen(QBrush(edge), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}
