#include "ui/widgets/text_block.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace {

struct Line {
    QString text;
    double width;
};

// Lays out a piece of a paragraph, at most `budget` lines, the last cut with an ellipsis when more
// text follows. Gives where the last line laid out ends in the piece.
qsizetype layOutPiece(const TextBlock &block, const QString &text, double width, int budget, bool moreAfter,
                      std::vector<Line> &lines) {
    const QFontMetricsF metrics(block.font);
    QTextLayout layout(text, block.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(block.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    qsizetype end = 0;
    for (int used = 0; used < budget; ++used) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        end = line.textStart() + line.textLength();
        const bool textLeft = end < text.size();
        if (used + 1 == budget && (textLeft || moreAfter)) {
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
    return end;
}

// One paragraph's lines, at most `budget` of them; the last cut with an ellipsis when more text
// follows (in this paragraph or after it). Lines past the budget are never shown, so a long
// paragraph is laid out only as far as it can fill them: a piece of it, and a longer one only when
// the piece ran out before its lines did. The lines of a piece are those of the whole paragraph
// as long as its last line ends before the piece does.
void layOutParagraph(const TextBlock &block, const QString &text, double width, int budget, bool moreAfter,
                     std::vector<Line> &lines) {
    if (text.isEmpty()) {
        lines.push_back({QString(), 0});
        return;
    }
    qsizetype take = std::max<qsizetype>(256, qsizetype(budget) * 256);
    for (;;) {
        if (take >= text.size()) {
            layOutPiece(block, text, width, budget, moreAfter, lines);
            return;
        }
        // Never between the two halves of a character.
        if (text.at(take - 1).isHighSurrogate())
            ++take;
        const QString piece = text.left(take);
        std::vector<Line> attempt;
        const qsizetype end = layOutPiece(block, piece, width, budget, true, attempt);
        if (int(attempt.size()) == budget && end < piece.size()) {
            lines.insert(lines.end(), attempt.begin(), attempt.end());
            return;
        }
        take *= 2;
    }
}

std::vector<Line> layOut(const TextBlock &block, double width) {
    std::vector<Line> lines;
    if (block.text.isEmpty() || width <= 0)
        return lines;
    const QStringList paragraphs = block.text.split(QLatin1Char('\n'));
    const int maxLines = std::max(1, block.maxLines);
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const int budget = maxLines - static_cast<int>(lines.size());
        if (budget <= 0)
            break;
        layOutParagraph(block, paragraphs[i], width, budget, i + 1 < paragraphs.size(), lines);
    }
    return lines;
}

double lineStep(const TextBlock &block) {
    const QFontMetricsF metrics(block.font);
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
        const Qt::Alignment side = (alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
        painter.drawText(row, side | Qt::AlignVCenter | Qt::TextSingleLine, line.text);
        y += step;
    }
    painter.restore();
    return y - box.top();
}
