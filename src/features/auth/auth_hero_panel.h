#pragma once

#include <QString>
#include <QWidget>

class AuthTextLabel;
class WindowDragArea;

// One of the marketing panel's three points: an accent icon, a title and a short text, both
// running right to left when the flag is set.
class FeatureTile : public QWidget {
    Q_OBJECT
public:
    FeatureTile(QString icon, QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &text, bool rightToLeft);
    const QString &title() const { return _title; }
    const QString &text() const { return _text; }
    bool rightToLeft() const { return _rightToLeft; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    QString _title;
    QString _text;
    bool _rightToLeft = false;
};

// The panel beside the form on wide windows: the two-line headline (white, then accent), the
// subtitle and a row of three feature tiles at the bottom. Its top strip moves the window,
// except the corner under the caption buttons.
class AuthHeroPanel : public QWidget {
    Q_OBJECT
public:
    explicit AuthHeroPanel(QWidget *parent = nullptr);

    QWidget *heading() const { return _heading; }
    AuthTextLabel *headlineFirst() const { return _first; }
    AuthTextLabel *headlineSecond() const { return _second; }
    AuthTextLabel *subtitle() const { return _subtitle; }
    QList<FeatureTile *> tiles() const { return _tiles; }
    WindowDragArea *dragArea() const { return _drag; }

    static constexpr int kDragStripHeight = 56;
    // Left free at the right end of the drag strip for the window's caption buttons.
    static constexpr int kCaptionReserve = 120;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _retranslate();

    QWidget *_heading;
    AuthTextLabel *_first;
    AuthTextLabel *_second;
    AuthTextLabel *_subtitle;
    QList<FeatureTile *> _tiles;
    WindowDragArea *_drag;
};
