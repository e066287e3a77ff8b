/*
 * Shows a title and subtitle above a three-column grid of action tiles that scrolls when it is
 * taller than the page. New content reuses the existing tiles, adding or deleting only at the end,
 * and then hands each tile its action. One layout routine sizes the scroll area, the grid and the
 * tiles; it runs on every resize and whenever tiles were added. The heading is painted directly on
 * the page.
 */
#include "features/home/widgets/tools_view.h"

#include "features/home/widgets/tool_tile.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/text_block.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

namespace {
constexpr int kMarginX = 28;
constexpr int kTitleTop = 14;
constexpr int kGridTop = 96;
constexpr int kColumns = 3;
constexpr int kGap = 14;
constexpr int kTileHeight = 68;
} // namespace

ToolsView::ToolsView(QWidget *parent) : QWidget(parent), _scroll(new QScrollArea(this)), _grid(new QWidget) {
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid keeps the size that _place() gives it.
    _scroll->setWidgetResizable(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setAutoFillBackground(false);
    // The scroll area takes ownership of the grid, which was created without a parent.
    _scroll->setWidget(_grid);
    // The scroll area makes its widget paint a background; the page's own shows through instead.
    _grid->setAutoFillBackground(false);
}

void ToolsView::setContent(QString title, QString subtitle, std::vector<QuickAction> actions) {
    if (title != _title || subtitle != _subtitle) {
        _title = std::move(title);
        _subtitle = std::move(subtitle);
        update();
    }
    while (_tiles.size() > actions.size()) {
        delete _tiles.back();
        _tiles.pop_back();
    }
    const bool grew = _tiles.size() < actions.size();
    while (_tiles.size() < actions.size()) {
        auto *tile = new ToolTile(_grid);
        // A child added to a parent that is already visible stays hidden until it is shown.
        tile->show();
        _tiles.push_back(tile);
    }
    // Both lists now have the same length, so the index is valid in each.
    for (size_t i = 0; i < actions.size(); ++i)
        _tiles[i]->setAction(std::move(actions[i]));
    // New tiles have no position until they are laid out.
    if (grew)
        _place();
}

void ToolsView::_place() {
    _scroll->setGeometry(kMarginX - 2, kGridTop, width() - 2 * kMarginX + 4,
                         std::max(0, height() - kGridTop - 16));
    const int rows = static_cast<int>(std::ceil(static_cast<double>(_tiles.size()) / kColumns));
    // Each row brings a gap, and the last one is taken off again: 7 tiles make 3 rows and 3 * 82 -
    // 14 + 4 = 236. With no tiles the sum is -10, hence the clamp.
    const int contentHeight = std::max(0, rows * (kTileHeight + kGap) - kGap + 4);
    // Laid out from the scroll area's own size (its viewport follows only later); the grid scrolls
    // without a bar. Two pixels of room around the tiles' borders.
    const int available = _scroll->width() - 4;
    // A page 900 wide gives a scroll area of 848, 844 available and tiles of (844 - 28) / 3 = 272,
    // at x 2, 288 and 574.
    const double tileWidth = (available - kGap * (kColumns - 1.0)) / kColumns;
    _grid->resize(available + 4, contentHeight);
    for (size_t i = 0; i < _tiles.size(); ++i) {
        const double x = 2 + static_cast<double>(i % kColumns) * (tileWidth + kGap);
        const double y = 2 + std::floor(static_cast<double>(i) / kColumns) * (kTileHeight + kGap);
        // Rounding comes last, from the exact position, so fractions do not add up across the
        // columns.
        _tiles[i]->setGeometry(QRectF(x, y, tileWidth, kTileHeight).toRect());
    }
}

void ToolsView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _place();
}

void ToolsView::paintEvent(QPaintEvent *event) {
    const AppPalette &palette = AppPalette::current();
    QPainter painter(this);
    painter.fillRect(event->rect(), palette.windowBackground);
    const double width = this->width() - 2.0 * kMarginX;
    TextBlock title{.text = _title,
                    .font = AppFonts::font(24, QFont::Bold, tracking(-0.3)),
                    .rightToLeft = hasArabicScript(_title)};
    const double used = title.paint(painter, QRectF(kMarginX, kTitleTop, width, 40), palette.primaryText);
    TextBlock subtitle{
        .text = _subtitle, .font = AppFonts::font(13.5), .rightToLeft = hasArabicScript(_subtitle)};
    // Placed by the height the title took, 6 px below it.
    subtitle.paint(painter, QRectF(kMarginX, kTitleTop + used + 6, width, 24), palette.secondaryText);
}
