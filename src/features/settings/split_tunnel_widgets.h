#pragma once

#include "core/system/windows_app_entry.h"
#include "ui/widgets/hover_row.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

// The split-tunnel editor's painted pieces. Colours are functions read at paint time, so a theme
// change repaints them in place.
using ColourFn = std::function<QColor()>;

// A label in the app's fonts; Persian text runs right to left and stays aligned to the left.
QLabel *splitTunnelLabel(const QString &text, double size, int weight, const ColourFn &colour,
                         bool wrap = true);

// A one-line field that takes no line breaks, typed or pasted, and its look in the theme.
QLineEdit *splitTunnelField();
// leadingRoom: pixels kept free before the text for an icon drawn over the field.
void styleSplitTunnelField(QLineEdit *field, int leadingRoom = 0);

// A rounded box with a tinted fill and border that holds other widgets.
class TintBox : public QWidget {
    Q_OBJECT
public:
    TintBox(ColourFn fill, ColourFn border, QWidget *parent = nullptr, double borderWidth = 1);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColourFn _fill;
    ColourFn _border;
    double _borderWidth;
};

// A painted icon of a fixed size, optionally on a tinted square.
class IconBadge : public QWidget {
    Q_OBJECT
public:
    IconBadge(QString icon, ColourFn colour, int size, ColourFn square = {}, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    ColourFn _colour;
    ColourFn _square;
};

// One of the two routing-mode cards: a radio button to assistive technology.
class ModeCard : public HoverRow {
    Q_OBJECT
public:
    ModeCard(QString icon, QString title, QString subtitle, bool selected, QWidget *parent = nullptr);
    bool selected() const { return _selected; }
    QString title() const { return _title; }
    QSize sizeHint() const override { return {260, 76}; }
    QAccessible::State accessibleState() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    QString accessibleText() const override { return _title; }

private:
    QString _icon;
    QString _title;
    QString _subtitle;
    bool _selected;
};

// One application of the editor's lists: a check box, checked while the app is chosen.
class AppRow : public HoverRow {
    Q_OBJECT
public:
    AppRow(WindowsAppEntry entry, bool selected, ColourFn modeColour, bool busy, QString runningLabel,
           QWidget *parent = nullptr);
    const WindowsAppEntry &entry() const { return _entry; }
    bool selected() const { return _selected; }
    bool busy() const { return _busy; }
    bool showsRunningBadge() const { return _entry.source == WindowsAppSource::running; }
    QSize sizeHint() const override { return {400, 56}; }
    QAccessible::State accessibleState() const override;
    bool acceptsTaps() const override { return !_busy; }

protected:
    void paintEvent(QPaintEvent *event) override;
    QString accessibleText() const override;

private:
    WindowsAppEntry _entry;
    bool _selected;
    ColourFn _modeColour;
    bool _busy;
    QString _runningLabel;
};

// A stored host rule with its delete cross (absent while the card is busy). With the cross it is
// the button that removes the rule; without it, text.
class HostChip : public HoverRow {
    Q_OBJECT
public:
    HostChip(QString text, bool deletable, ColourFn colour, QWidget *parent = nullptr);
    QString text() const { return _text; }
    bool deletable() const { return _deletable; }
    QRect crossRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    QString accessibleText() const override;
    // The cross, with a little room around it.
    QRect tapArea() const override { return crossRect().adjusted(-4, -4, 4, 4); }

private:
    QString _text;
    bool _deletable;
    ColourFn _colour;
};

// Children laid out left to right, wrapping onto further lines.
class ChipWrap : public QWidget {
    Q_OBJECT
public:
    explicit ChipWrap(QWidget *parent = nullptr);
    void addChip(QWidget *chip);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int _place(int width, bool move) const;
    QList<QWidget *> _chips;
};
