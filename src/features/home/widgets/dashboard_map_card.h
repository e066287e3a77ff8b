#pragma once

#include <QWidget>

class MapButton;
class MapLegend;
class WorldMapWidget;

// The dashboard's map card: the map filling a rounded card, the legend in the bottom-left
// corner, the locate button in the top-right corner and recentre, zoom in and zoom out stacked
// in the bottom-right corner. The dashboard sets what each shows.
class DashboardMapCard : public QWidget {
    Q_OBJECT
public:
    explicit DashboardMapCard(QWidget *parent = nullptr);

    WorldMapWidget *map() const { return _map; }
    MapLegend *legend() const { return _legend; }
    MapButton *locateButton() const { return _locate; }
    MapButton *recentreButton() const { return _recentre; }
    MapButton *zoomInButton() const { return _zoomIn; }
    MapButton *zoomOutButton() const { return _zoomOut; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _layout();

    WorldMapWidget *_map;
    MapLegend *_legend;
    MapButton *_locate;
    MapButton *_recentre;
    MapButton *_zoomIn;
    MapButton *_zoomOut;
};
