#pragma once

#include <QImage>
#include <QWidget>

// What lies behind the sign-in pages: the page colour, the globe picture scaled to cover the page
// a little right of centre, and two shades of the page colour that darken the left side (where
// the form stands) and the bottom. A picture that cannot be loaded leaves only the colour and the
// shades. The composed picture is kept per size, with a blurred copy for the frosted card.
class AuthBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit AuthBackdrop(QWidget *parent = nullptr);

    static QString picturePath() { return QStringLiteral(":/assets/images/login_globe.png"); }
    // Whether the picture was found (nothing is drawn in its place otherwise).
    bool hasPicture() const;

    // The backdrop as painted at the current size, and the same softly blurred.
    const QImage &composed();
    const QImage &blurred();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _compose();

    QImage _composed;
    QImage _blurred;
};
