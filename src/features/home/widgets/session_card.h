#pragma once

#include <QColor>
#include <QWidget>

class DashboardCard;

// The account's data usage: "Data Usage", the used amount, "of" the total or "Unlimited plan",
// and a usage ring while the plan has a limit.
class SessionCard : public QWidget {
    Q_OBJECT
public:
    explicit SessionCard(QWidget *parent = nullptr);

    // Total 0 means no limit.
    void setUsage(double usedGb, double totalGb);

    bool hasLimit() const { return _totalGb > 0; }
    // used / total clamped to [0, 1]; 0 without a limit.
    double fraction() const;
    // Accent above 85 %, else success.
    static QColor ringColour(double fraction);
    // "0.00 GB", "10.0 GB", "1.5 TB", "1 TB".
    static QString _fmtGb(double gigabytes);
    // What the lines under "Data Usage" say.
    QString amountText() const { return _fmtGb(_usedGb); }
    QString limitText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class Body;
    DashboardCard *_card;
    Body *_body;
    double _usedGb = 0;
    double _totalGb = 0;
};

// The ring: a full circle in the track colour, then the used part from the top, clockwise,
// with round ends.
struct RingPainter {
    double fraction = 0;
    QColor ringColour;
    QColor trackColour;

    void paint(QPainter &painter, const QRectF &box, double strokeWidth) const;
};
