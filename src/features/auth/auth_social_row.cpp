/*
 * Paints the four brand tiles and lines them up in a row. SocialTile picks a painter by its
 * SocialMark and hands it a box around the tile's centre; the Apple mark comes from the app's
 * icons, the others are drawn here from paths and rectangles. AuthSocialRow ties the clicks of all
 * tiles to one action, which is not told which tile was pressed.
 */
#include "features/auth/auth_social_row.h"

#include "features/auth/auth_palette.h"
#include "ui/app_fonts.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/hover_animation.h"

#include <QConicalGradient>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

void paintGoogleMark(QPainter &painter, const QRectF &box) {
    // The letter "G" in the four colours of the mark, each taking a quarter turn.
    QPainterPath letter;
    QFont font = AppFonts::brand(box.height() * 1.05, QFont::Bold);
    // addText puts the start of the baseline at the origin, so the outline is then moved by its
    // bounding box; this centres the glyph itself, not its text line.
    letter.addText(0, 0, font, QStringLiteral("G"));
    const QRectF bounds = letter.boundingRect();
    letter.translate(box.center() - bounds.center());
    // Qt counts the angle counterclockwise from three o'clock. Starting at 45 degrees, red covers
    // the top, yellow the left, green the bottom and blue the right.
    QConicalGradient colours(box.center(), 45);
    colours.setColorAt(0.0, QColor(0xEA, 0x43, 0x35));
    // Two stops close together make an almost hard edge: red holds until 0.24 and yellow starts at
    // 0.25, so they mix over only 3.6 degrees.
    colours.setColorAt(0.24, QColor(0xEA, 0x43, 0x35));
    colours.setColorAt(0.25, QColor(0xFB, 0xBC, 0x05));
    colours.setColorAt(0.49, QColor(0xFB, 0xBC, 0x05));
    colours.setColorAt(0.5, QColor(0x34, 0xA8, 0x53));
    colours.setColorAt(0.74, QColor(0x34, 0xA8, 0x53));
    colours.setColorAt(0.75, QColor(0x42, 0x85, 0xF4));
    colours.setColorAt(1.0, QColor(0x42, 0x85, 0xF4));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours);
    painter.drawPath(letter);
    painter.restore();
}

void paintDiscordMark(QPainter &painter, const QRectF &box) {
    // A rounded controller-like face with two eyes.
    const double w = box.width();
    // The face is lower than its box: in the 22 by 20 box from SocialTile it is 15.2 high and runs
    // from 2.4 to 17.6 below the box's top.
    const double h = box.height() * 0.76;
    const QRectF face(box.left(), box.center().y() - h / 2, w, h);
    QPainterPath body;
    // The outline runs clockwise from the upper left, and the left half mirrors the points of the
    // right half. A point moved on one side needs the same move on the other to keep the face
    // even.
    body.moveTo(face.left() + w * 0.22, face.top() + h * 0.06);
    body.quadTo(face.center().x(), face.top() - h * 0.04, face.right() - w * 0.22, face.top() + h * 0.06);
    body.quadTo(face.right() + w * 0.02, face.top() + h * 0.45, face.right() - w * 0.04,
                face.bottom() - h * 0.1);
    body.quadTo(face.right() - w * 0.2, face.bottom() + h * 0.02, face.right() - w * 0.3,
                face.bottom() - h * 0.12);
    body.quadTo(face.center().x(), face.bottom() - h * 0.02, face.left() + w * 0.3, face.bottom() - h * 0.12);
    body.quadTo(face.left() + w * 0.2, face.bottom() + h * 0.02, face.left() + w * 0.04,
                face.bottom() - h * 0.1);
    body.quadTo(face.left() - w * 0.02, face.top() + h * 0.45, face.left() + w * 0.22, face.top() + h * 0.06);
    body.closeSubpath();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x58, 0x65, 0xF2));
    painter.drawPath(body);
    // The eyes take the tile's resting fill, so they look like holes in the face.
    painter.setBrush(auth_palette::fieldFill());
    const double eye = w * 0.17;
    painter.drawEllipse(QPointF(face.left() + w * 0.35, face.top() + h * 0.55), eye / 2, eye * 0.6);
    painter.drawEllipse(QPointF(face.right() - w * 0.35, face.top() + h * 0.55), eye / 2, eye * 0.6);
    painter.restore();
}

void paintMicrosoftMark(QPainter &painter, const QRectF &box) {
    const double gap = box.width() * 0.08;
    // Two squares and the gap fill the width exactly: a box of 18 gives a gap of 1.44 and sides of
    // 8.28, and the second column starts at 9.72. The rows use the same measures, so the box has
    // to be square.
    const double side = (box.width() - gap) / 2;
    const QColor colours[] = {QColor(0xF2, 0x50, 0x22), QColor(0x7F, 0xBA, 0x00), QColor(0x00, 0xA4, 0xEF),
                              QColor(0xFF, 0xB9, 0x00)};
    for (int i = 0; i < 4; ++i) {
        // The remainder gives the column and the whole-number quotient the row: i = 2 is the lower
        // left square.
        const double x = box.left() + (i % 2) * (side + gap);
        const double y = box.top() + (i / 2) * (side + gap);
        painter.fillRect(QRectF(x, y, side, side), colours[i]);
    }
}

SocialTile::SocialTile(SocialMark mark, QWidget *parent)
    : QAbstractButton(parent), _mark(mark), _hover(new HoverAnimation(this, 140)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    static const char *const names[] = {"Google", "Discord", "Apple", "Microsoft"};
    // The mark's number is the index, so the names must stay in the order of SocialMark.
    setAccessibleName(QString::fromLatin1(names[static_cast<int>(mark)]));
}

void SocialTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Half a pixel inwards puts the outline, 1 wide, on pixel centres, so it stays sharp and is
    // not cut off at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double t = _hover->value();
    painter.setPen(QPen(blend(auth_palette::neutralBorder(), QColor(0x3A, 0x3B, 0x42), t), 1));
    painter.setBrush(blend(auth_palette::fieldFill(), auth_palette::tileFill(), t));
    painter.drawRoundedRect(box, 14, 14);
    const QRectF mark(box.center().x() - 10, box.center().y() - 10, 20, 20);
    switch (_mark) {
    case SocialMark::google:
        paintGoogleMark(painter, mark);
        break;
    case SocialMark::discord:
        paintDiscordMark(painter, mark.adjusted(-1, 0, 1, 0));
        break;
    case SocialMark::apple:
        // This box is 22 by 22 and its centre lies 1 above the tile's.
        AppIcon::paint(painter, mark.adjusted(-1, -2, 1, 0), QStringLiteral("apple"),
                       auth_palette::primaryText());
        break;
    case SocialMark::microsoft:
        paintMicrosoftMark(painter, mark.adjusted(1, 1, -1, -1));
        break;
    }
}

AuthSocialRow::AuthSocialRow(std::function<void()> action, QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    for (SocialMark mark :
         {SocialMark::google, SocialMark::discord, SocialMark::apple, SocialMark::microsoft}) {
        auto *tile = new SocialTile(mark, this);
        // The handler holds its own copy of the action, which therefore outlives the constructor's
        // argument.
        connect(tile, &QAbstractButton::clicked, this, [action] {
            if (action)
                action();
        });
        row->addWidget(tile, 1);
        _tiles.append(tile);
    }
}
