#include "features/home/widgets/flag_image.h"

#include "app/app_colors.h"
#include "app/app_fonts.h"
#include "core/api/service_hosts.h"
#include "core/common/detached_task.h"
#include "core/common/http_client.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>

#include <chrono>
#include <vector>

namespace {

// Every flag on screen shares one download per address and one decoded picture.
struct FlagCache {
    enum class State { loading, downloading, loaded, failed };
    struct Entry {
        State state = State::loading;
        QImage picture;
        std::vector<QPointer<QWidget>> waiting;
    };
    QHash<QString, Entry> entries;

    static FlagCache &instance() {
        static FlagCache *const cache = new FlagCache;
        return *cache;
    }

    void notify(const QString &address) {
        Entry &entry = entries[address];
        for (const QPointer<QWidget> &w : entry.waiting) {
            if (w)
                w->update();
        }
        if (entry.state == State::loaded || entry.state == State::failed)
            entry.waiting.clear();
    }
};

QCoro::Task<void> download(QString address) {
    FlagCache &cache = FlagCache::instance();
    QByteArray body;
    HttpRequest request;
    request.url = QUrl(address);
    request.connectTimeout = std::chrono::milliseconds(10000);
    request.headTimeout = std::chrono::milliseconds(10000);
    request.totalTimeout = std::chrono::milliseconds(20000);
    // Named before the wait: this compiler destroys some temporaries of an awaited call twice.
    const HttpClient::ChunkHandler onChunk = [&body](const QByteArray &chunk) {
        body += chunk;
        return body.size() < 2 * 1024 * 1024;
    };
    const HttpClient::HeadHandler onHead = [&cache, address](const HttpHead &) {
        cache.entries[address].state = FlagCache::State::downloading;
        cache.notify(address);
        return true;
    };
    bool ok = false;
    try {
        const HttpHead head = co_await HttpClient::stream(request, onChunk, onHead);
        ok = head.status == 200;
    } catch (...) {
        ok = false;
    }
    FlagCache::Entry &entry = cache.entries[address];
    QImage picture;
    if (ok)
        picture = QImage::fromData(body);
    entry.state = picture.isNull() ? FlagCache::State::failed : FlagCache::State::loaded;
    entry.picture = picture;
    cache.notify(address);
}

} // namespace

QString toFlagEmoji(const QString &code) {
    if (code.isEmpty())
        return QString::fromUcs4(U"\U0001F310");
    for (const char32_t c : code.toUcs4()) {
        if (c >= 0x1F1E6 && c <= 0x1F1FF)
            return code;
    }
    if (code.size() != 2)
        return code;
    const QString upper = code.toUpper();
    const char32_t flag[] = {static_cast<char32_t>(upper[0].unicode() + 127397),
                             static_cast<char32_t>(upper[1].unicode() + 127397)};
    return QString::fromUcs4(flag, 2);
}

QString FlagImage::pictureAddress(const QString &countryCode) {
    static const QRegularExpression twoLetters(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z]{2}")));
    const QString code = countryCode.toLower();
    if (code == QLatin1String("xx") || !twoLetters.match(code).hasMatch())
        return {};
    return ServiceHosts::flagImagesUrl() + QStringLiteral("/w80/") + code + QStringLiteral(".png");
}

FlagImage::FlagImage(QString countryCode, double height, double radius, QWidget *parent)
    : QWidget(parent), _code(std::move(countryCode)), _height(height), _radius(radius) {
    setFixedSize(sizeHint());
    _request();
}

void FlagImage::setCountryCode(QString code) {
    if (code == _code)
        return;
    _code = std::move(code);
    _request();
    update();
}

QSize FlagImage::sizeHint() const {
    return {static_cast<int>(std::ceil(_height * 1.4)), static_cast<int>(std::ceil(_height))};
}

void FlagImage::_request() {
    const QString address = pictureAddress(_code);
    if (address.isEmpty())
        return;
    FlagCache &cache = FlagCache::instance();
    const bool known = cache.entries.contains(address);
    FlagCache::Entry &entry = cache.entries[address];
    if (entry.state == FlagCache::State::loading || entry.state == FlagCache::State::downloading)
        entry.waiting.emplace_back(this);
    if (!known)
        detached::start(download(address));
}

FlagImage::Shown FlagImage::shown() const {
    const QString address = pictureAddress(_code);
    if (address.isEmpty())
        return Shown::fallback;
    const auto it = FlagCache::instance().entries.constFind(address);
    if (it == FlagCache::instance().entries.constEnd())
        return Shown::background;
    switch (it->state) {
    case FlagCache::State::loading:
        return Shown::background;
    case FlagCache::State::downloading:
    case FlagCache::State::failed:
        return Shown::fallback;
    case FlagCache::State::loaded:
        return Shown::picture;
    }
    return Shown::fallback;
}

void FlagImage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const AppPalette &palette = AppPalette::current();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, _radius, _radius);
    painter.fillPath(clip, palette.surface);
    painter.save();
    painter.setClipPath(clip);
    const Shown what = shown();
    if (what == Shown::picture) {
        const QImage picture = FlagCache::instance().entries.value(pictureAddress(_code)).picture;
        // Cover the box, cropping what does not fit.
        const QSizeF covered = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(box.center().x() - covered.width() / 2,
                                 box.center().y() - covered.height() / 2, covered.width(), covered.height()),
                          picture);
    } else if (what == Shown::fallback) {
        painter.fillRect(box, withAlpha(palette.mutedText, 0.14));
        QFont font = AppFonts::fontOf(AppFonts::active(), _height * 0.45 / AppFonts::textScale());
        painter.setFont(font);
        painter.setPen(palette.secondaryText);
        painter.drawText(box, Qt::AlignCenter, toFlagEmoji(_code));
    }
    painter.restore();
    painter.setPen(QPen(palette.outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(clip);
}
