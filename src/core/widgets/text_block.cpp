/*
 * Measures and paints wrapped text with a limit on its lines. height() and paint() both go through
 * layOut, which splits the text at newlines and gives each paragraph the lines still left, and
 * both use lineStep, so a box sized by height() fits what paint() draws at the same width. The
 * layout is computed anew on each call.
 */
#include "core/widgets/text_block.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <vector>

namespace {

struct Line {
    QString text;
    double width;
};

// One paragraph's lines, at most `budget` of them; the last cut with an ellipsis when more text
// follows (in this paragraph or after it).
void layOutParagraph(const TextBlock &block, const QString &text, double width, int budget, bool moreAfter,
                     std::vector<Line> &lines) {
    const QFontMetricsF metrics(block.font);
    // An empty paragraph still uses one line, so blank lines in the text keep their height.
    if (text.isEmpty()) {
        lines.push_back({QString(), 0});
        return;
    }
    QTextLayout layout(text, block.font);
    QTextOption option;
    // A word wider than the line is broken inside rather than running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(block.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int used = 0; used < budget; ++used) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const bool textLeft = line.textStart() + line.textLength() < text.size();
        if (used + 1 == budget && (textLeft || moreAfter)) {
            // Everything from this line on goes to elidedText, which then cuts at the full width.
            // If this paragraph ends here but another follows, nothing may be too long, so the
            // ellipsis is added by hand.
            const QString rest =
                text.mid(line.textStart()).simplified() + (textLeft ? QString() : QStringLiteral(" …"));
            const QString cut = metrics.elidedText(rest, Qt::ElideRight, width);
            lines.push_back({cut, metrics.horizontalAdvance(cut)});
            break;
        }
        const QString piece = text.mid(line.textStart(), line.textLength()).trimmed();
        lines.push_back({piece, metrics.horizontalAdvance(piece)});
    }
    layout.endLayout();
}

std::vector<Line> layOut(const TextBlock &block, double width) {
    std::vector<Line> lines;
    if (block.text.isEmpty() || width <= 0)
        return lines;
    const QStringList paragraphs = block.text.split(QLatin1Char('\n'));
    // A limit of 0 or less counts as one line.
    const int maxLines = std::max(1, block.maxLines);
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        // With a limit of 3 and a first paragraph of 2 lines, the second paragraph gets 1.
        const int budget = maxLines - static_cast<int>(lines.size());
        if (budget <= 0)
            break;
        layOutParagraph(block, paragraphs[i], width, budget, i + 1 < paragraphs.size(), lines);
    }
    return lines;
}

double lineStep(const TextBlock &block) {
    const QFontMetricsF metrics(block.font);
    // A set lineHeight multiplies the pixel size: 14 px at 1.5 gives 21. The font must then be
    // sized in pixels, as pixelSize() is -1 for one sized in points.
    return block.lineHeight > 0 ? block.font.pixelSize() * block.lineHeight : metrics.height();
}

} // namespace

bool hasArabicScript(const QString &text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return true;
    }
    return false;
}

double TextBlock::height(double width) const {
    return static_cast<double>(layOut(*this, width).size()) * lineStep(*this);
}

double TextBlock::paint(QPainter &painter, const QRectF &box, const QColor &colour) const {
    const std::vector<Line> lines = layOut(*this, box.width());
    const double step = lineStep(*this);
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    painter.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    double y = box.top();
    for (const Line &line : lines) {
        const QRectF row(box.left(), y, box.width(), step);
        // Without AlignAbsolute, Qt would swap left and right under a right-to-left layout
        // direction; alignRight means the physical side.
        const Qt::Alignment side = (alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
        painter.drawText(row, side | Qt::AlignVCenter | Qt::TextSingleLine, line.text);
        y += step;
    }
    painter.restore();
    return y - box.top();
}
