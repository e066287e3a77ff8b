#pragma once

#include "features/home/widgets/quick_action.h"

#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;
class QScrollArea;
class ToolTile;

// The Tools page: a title, a one-line subtitle and a three-column grid of large tiles, one per
// action, that scrolls when the tiles do not fit. Keeps no data; only calls the actions.
class ToolsView : public QWidget {
    Q_OBJECT
public:
    explicit ToolsView(QWidget *parent = nullptr);

    void setContent(QString title, QString subtitle, std::vector<QuickAction> actions);
    const std::vector<ToolTile *> &tiles() const { return _tiles; }
    QString title() const { return _title; }
    QString subtitle() const { return _subtitle; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _place();

    QString _title;
    QString _subtitle;
    QScrollArea *_scroll;
    QWidget *_grid;
    std::vector<ToolTile *> _tiles;
};
