#include "features/home/widgets/server_list_item.h"

#include "app/app_colors.h"
#include "app/app_fonts.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/hover_animation.h"
#include "core/widgets/spinner.h"
#include "core/widgets/text_block.h"
#include "features/home/location_ping.h"
#include "features/home/widgets/flag_image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kPadding = 14;
constexpr int kStar = 30;
} // namespace

ServerListItem::ServerListItem(Input input, QWidget *parent)
    : QWidget(parent), _input(std::move(input)), _flag(new FlagImage(_input.server.countryCode, 32, 6, this)),
      _hover(new HoverAnimation(this, 150)) {
    setFixedHeight(56);
    setCursor(Qt::PointingHandCursor);
    _flag->setAttribute(Qt::WA_TransparentForMouseEvents);
    _spin.setStartValue(0.0);
    _spin.setEndValue(1.0);
    _spin.setDuration(1400);
    _spin.setLoopCount(-1);
    connect(&_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setInput(_input);
}

void ServerListItem::setInput(Input input) {
    _input = std::move(input);
    _flag->setCountryCode(_input.server.countryCode);
    pingSpins(_input) ? _spin.start() : _spin.stop();
    update();
}

QString ServerListItem::pingText(const Input &input) {
    if (pingSpins(input))
        return {};
    if (!input.latency)
        return QStringLiteral("Timeout");
    return QString::number(*input.latency) + QStringLiteral(" ms");
}

QRect ServerListItem::starRect() const {
    return {width() - kPadding - kStar, (height() - kStar) / 2, kStar, kStar};
}

void ServerListItem::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (_input.selected) {
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        painter.fillPath(path, accentSoft());
        painter.fillRect(QRectF(box.left(), box.top() + 10, 3, box.height() - 20), accentRed());
    } else if (_hover->value() > 0) {
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        painter.fillPath(path, withAlpha(palette.primaryText, 0.05 * _hover->value()));
    }
    _flag->move(kPadding, (height() - _flag->height()) / 2);

    const QRect star = starRect();
    const QFont pingFont = AppFonts::mono(12.5, QFont::Medium);
    const double pingWidth = 74;
    const QRectF ping(star.left() - 8 - pingWidth, 0, pingWidth, height());
    const double nameLeft = _flag->geometry().right() + 14;
    TextBlock name{_input.server.country, AppFonts::font(14, QFont::Medium), 1,
                   hasArabicScript(_input.server.country)};
    const QFontMetricsF metrics(name.font);
    name.paint(
        painter,
        QRectF(nameLeft, (height() - metrics.height()) / 2, ping.left() - nameLeft - 8, metrics.height()),
        _input.selected ? palette.primaryText : palette.secondaryText);

    if (pingSpins(_input)) {
        paintSpinnerArc(painter, QRectF(ping.right() - 16, height() / 2.0 - 8, 16, 16).adjusted(2, 2, -2, -2),
                        palette.mutedText, 2, _spin.currentValue().toDouble());
    } else {
        const QColor colour =
            _input.latency ? QColor::fromRgba(LocationPing::color(_input.latency, _input.server.countryCode,
                                                                  AppColors::isDark(), accentRed().rgba()))
                           : accentRed();
        painter.setFont(pingFont);
        painter.setPen(colour);
        painter.setLayoutDirection(Qt::LeftToRight);
        painter.drawText(ping, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, pingText(_input));
    }
    AppIcon::paint(painter, QRectF(star).adjusted(5, 5, -5, -5),
                   _input.favourite ? QStringLiteral("star") : QStringLiteral("star-outline"),
                   _input.favourite ? QColor::fromRgba(argb(0xFFF5B301)) : palette.mutedText);
}

void ServerListItem::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (starRect().contains(event->position().toPoint()))
        emit favouriteTapped();
    else
        emit tapped();
}
