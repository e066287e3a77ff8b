#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

// A country's flag from the flag-image service, 1.4 × its height wide, with rounded corners and a
// thin border; the flag emoji stands in while the picture downloads and when it cannot be had.
// A picture that could not be had is asked for again by a widget that comes some time later; a
// picture larger than a flag needs is refused before it is decoded.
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

#ifndef ZELMO_PRODUCTION
    // Test seams: the clock of the retry delay (none: the steady clock), and how many widgets (that
    // still exist) wait for a code's picture.
    static void setClockForTesting(std::function<std::chrono::steady_clock::time_point()> clock);
    static qsizetype waitingForTesting(const QString &countryCode);
#endif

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
