#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

class HoverAnimation;
class QPainter;

// The brand marks of the social tiles, painted into a square box.
enum class SocialMark { google, discord, apple, microsoft };
void paintGoogleMark(QPainter &painter, const QRectF &box);
void paintDiscordMark(QPainter &painter, const QRectF &box);
void paintMicrosoftMark(QPainter &painter, const QRectF &box);

// One tile of the social row: its mark centred on a dark chip.
class SocialTile : public QAbstractButton {
    Q_OBJECT
public:
    SocialTile(SocialMark mark, QWidget *parent = nullptr);

    SocialMark mark() const { return _mark; }
    QSize sizeHint() const override { return {80, kHeight}; }
    static constexpr int kHeight = 46;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SocialMark _mark;
    HoverAnimation *_hover;
};

// Google, Discord, Apple and Microsoft in four tiles of equal width; any tile calls the one action.
class AuthSocialRow : public QWidget {
    Q_OBJECT
public:
    explicit AuthSocialRow(std::function<void()> action, QWidget *parent = nullptr);

    QList<SocialTile *> tiles() const { return _tiles; }

private:
    QList<SocialTile *> _tiles;
};
