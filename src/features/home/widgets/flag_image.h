#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// A country's flag from the flag-image service, 1.4 × its height wide, with rounded corners and a
// thin border; the flag emoji stands in while the picture downloads and when it cannot be had.
// Only two-letter codes are ever requested: the code comes from the backend and must not shape
// the request's path.
class FlagImage : public QWidget {
    Q_OBJECT
public:
    enum class Shown { background, fallback, picture };

    FlagImage(QString countryCode, double height, double radius = 6, QWidget *parent = nullptr);

    void setCountryCode(QString code);
    const QString &countryCode() const { return _code; }
    Shown shown() const;
    QSize sizeHint() const override;

    // The address of a code's picture, or empty when it is not requested ("xx", empty, not two
    // letters after lower-casing).
    static QString pictureAddress(const QString &countryCode);
    // A code's flag painted into a box of a view that has no flag widget of its own (a list row);
    // `waiter` repaints when the picture arrives.
    static void paintFlag(QPainter &painter, const QRectF &box, const QString &countryCode, double radius,
                          QWidget *waiter);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _request();
    static void _requestFor(const QString &countryCode, QWidget *waiter);
    static Shown _shownFor(const QString &countryCode);

    QString _code;
    double _height;
    double _radius;
};

// The flag emoji of a two-letter code; "🌐" for an empty one; anything else (other lengths, text
// that already holds regional indicators) unchanged.
QString toFlagEmoji(const QString &code);
