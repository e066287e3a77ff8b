/*
 * Shows country flags fetched over HTTP, with the widgets sharing one process-wide cache keyed by
 * picture address. Asking for a flag finds or creates its entry, signs the widget up while the
 * result is open, and starts a download for a new entry or for a failed one that is old enough.
 * The download moves the entry through its states and has the waiting widgets repainted; their
 * paint reads the state afresh and draws the picture, the emoji or a bare background.
 */
#include "features/home/widgets/flag_image.h"

#include "core/api/service_hosts.h"
#include "core/common/detached_task.h"
#include "core/common/http_client.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// An 80-pixel-wide flag is a few kilobytes; anything much larger is not a flag.
constexpr qsizetype kMaxPictureBytes = 256 * 1024;
constexpr int kMaxPictureSide = 256;
// A flag that could not be had is asked for again by the next widget after this long (a start
// without a network, a tunnel that came up meanwhile).
constexpr auto kRetryAfter = std::chrono::seconds(30);

// Holds a replacement for the clock; while it is empty, now() reads the steady clock.
std::function<Clock::time_point()> &flagClock() {
    static std::function<Clock::time_point()> now;
    return now;
}

Clock::time_point now() {
    return flagClock() ? flagClock()() : Clock::now();
}

// Every flag on screen shares one download per address and one decoded picture.
struct FlagCache {
    // Loading means no response head has come yet, downloading that the body is on its way. A
    // failed entry goes back to loading when it is retried.
    enum class State { loading, downloading, loaded, failed };
    struct Entry {
        State state = State::loading;
        QImage picture;
        Clock::time_point failedAt;
        // Each widget at most once; widgets gone since are dropped whenever one is added.
        std::vector<QPointer<QWidget>> waiting;

        void wait(QWidget *widget) {
            std::erase_if(waiting, [widget](const QPointer<QWidget> &w) { return !w || w == widget; });
            waiting.emplace_back(widget);
        }
    };
    QHash<QString, Entry> entries;

    // Not deleted at exit, so a download that ends during shutdown still finds the cache.
    static FlagCache &instance() {
        static FlagCache *const cache = new FlagCache;
        return *cache;
    }

    void notify(const QString &address) {
        Entry &entry = entries[address];
        // update() only schedules a paint, so nothing changes the list during the loop. The list
        // outlives the step to downloading, since the same widgets need the final state too.
        for (const QPointer<QWidget> &w : entry.waiting) {
            if (w)
                w->update();
        }
        if (entry.state == State::loaded || entry.state == State::failed)
            entry.waiting.clear();
    }
};

// The picture, or a null one when it is not a picture of a flag's size: the size is read from the
// header before anything is decoded.
QImage decodeFlag(const QByteArray &body) {
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        return {};
    QImage picture = reader.read();
    // A failed read gives a null picture of size 0 by 0, so this catches it along with a picture
    // that differs from its header.
    if (picture.size() != size)
        return {};
    return picture;
}

// The address is taken by value: the coroutine keeps its own copy across the wait, while the
// caller's string is gone by then.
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
        // The size is checked with the chunk already added: a body of exactly 256 KiB still
        // passes.
        body += chunk;
        return body.size() <= kMaxPictureBytes;
    };
    const HttpClient::HeadHandler onHead = [&cache, address](const HttpHead &) {
        // The status is not looked at yet: any head, even an error's, moves the waiting widgets
        // from the bare background to the emoji.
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
    // Looked up after the wait: a reference taken before it could dangle once other flags were
    // added to the hash.
    FlagCache::Entry &entry = cache.entries[address];
    QImage picture;
    if (ok)
        picture = decodeFlag(body);
    entry.state = picture.isNull() ? FlagCache::State::failed : FlagCache::State::loaded;
    entry.picture = picture;
    // Set on success too, but read only for a failed entry.
    entry.failedAt = now();
    cache.notify(address);
}

} // namespace

QString toFlagEmoji(const QString &code) {
    if (code.isEmpty())
        return QString::fromUcs4(U"\U0001F310");
    // Regional indicators lie beyond 16 bits, so the text is compared by code points; a code that
    // already holds one is returned as it is.
    for (const char32_t c : code.toUcs4()) {
        if (c >= 0x1F1E6 && c <= 0x1F1FF)
            return code;
    }
    if (code.size() != 2)
        return code;
    const QString upper = code.toUpper();
    // The offset takes A (65) to U+1F1E6 (127462), so "de" becomes U+1F1E9 U+1F1EA, a pair that
    // fonts with flags draw as one.
    const char32_t flag[] = {static_cast<char32_t>(upper[0].unicode() + 127397),
                             static_cast<char32_t>(upper[1].unicode() + 127397)};
    return QString::fromUcs4(flag, 2);
}

// An empty address means there is no picture to ask for: the emoji is shown and no download
// starts. Lower-casing first lets "DE" and "de" share one cache entry.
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
    // Asking again for the same code costs a look-up, and lets a flag that could not be had
    // earlier be tried again once its delay has passed.
    if (code != _code) {
        _code = std::move(code);
        update();
    }
    _request();
}

QSize FlagImage::sizeHint() const {
    // Rounded up to whole pixels: a height of 18 gives 26 by 18.
    return {static_cast<int>(std::ceil(_height * 1.4)), static_cast<int>(std::ceil(_height))};
}

void FlagImage::_request() {
    _requestFor(_code, this);
}

void FlagImage::_requestFor(const QString &countryCode, QWidget *waiter) {
    const QString address = pictureAddress(countryCode);
    if (address.isEmpty())
        return;
    FlagCache &cache = FlagCache::instance();
    // Checked before the subscript below, which itself adds a loading entry for a new address.
    bool start = !cache.entries.contains(address);
    FlagCache::Entry &entry = cache.entries[address];
    if (entry.state == FlagCache::State::failed && now() - entry.failedAt >= kRetryAfter) {
        entry.state = FlagCache::State::loading;
        start = true;
    }
    // Signed up before the download starts, since the task runs at once up to its first wait. A
    // loaded flag needs no waiting, and a failed one within its delay has nothing under way to
    // wait for.
    if (entry.state == FlagCache::State::loading || entry.state == FlagCache::State::downloading)
        entry.wait(waiter);
    if (start)
        detached::start(download(address));
}

#ifndef ZELMO_PRODUCTION
void FlagImage::setClockForTesting(std::function<std::chrono::steady_clock::time_point()> clock) {
    // An empty function brings the steady clock back.
    flagClock() = std::move(clock);
}

qsizetype FlagImage::waitingForTesting(const QString &countryCode) {
    const auto it = FlagCache::instance().entries.constFind(pictureAddress(countryCode));
    if (it == FlagCache::instance().entries.constEnd())
        return 0;
    return std::count_if(it->waiting.begin(), it->waiting.end(),
                         [](const QPointer<QWidget> &w) { return !w.isNull(); });
}
#endif

FlagImage::Shown FlagImage::shown() const {
    return _shownFor(_code);
}

FlagImage::Shown FlagImage::_shownFor(const QString &countryCode) {
    const QString address = pictureAddress(countryCode);
    if (address.isEmpty())
        return Shown::fallback;
    // constFind, unlike the subscript, adds nothing: an entry made by a mere look would sit in
    // loading, and _requestFor would take its download for started.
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
    // Half a pixel in on each side, so that the outline, 1 wide and centred on the path, fills
    // whole pixels instead of being cut at the widget's edge.
    paintFlag(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _code, _radius, this);
}

void FlagImage::paintFlag(QPainter &painter, const QRectF &box, const QString &countryCode, double radius,
                          QWidget *waiter) {
    // Each paint asks again, so a failed flag whose delay has passed is retried by a plain
    // repaint, with the waiter signed up for the result.
    _requestFor(countryCode, waiter);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const AppPalette &palette = AppPalette::current();
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    painter.fillPath(clip, palette.surface);
    painter.save();
    painter.setClipPath(clip, Qt::IntersectClip);
    const Shown what = _shownFor(countryCode);
    if (what == Shown::picture) {
        const QImage picture = FlagCache::instance().entries.value(pictureAddress(countryCode)).picture;
        // Cover the box, cropping what does not fit.
        const QSizeF covered = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        // An 80 by 60 picture in a box of 28 by 20 is scaled to 28 by 21, and the clip cuts half a
        // pixel off at the top and at the bottom.
        painter.drawImage(QRectF(box.center().x() - covered.width() / 2,
                                 box.center().y() - covered.height() / 2, covered.width(), covered.height()),
                          picture);
    } else if (what == Shown::fallback) {
        painter.fillRect(box, withAlpha(palette.mutedText, 0.14));
        QFont font = AppFonts::fontOf(AppFonts::active(), box.height() * 0.45 / AppFonts::textScale());
        painter.setFont(font);
        painter.setPen(palette.secondaryText);
        painter.drawText(box, Qt::AlignCenter, toFlagEmoji(countryCode));
    }
    // Drops the clip before the outline is drawn: the outer half of the pen lies beyond the path
    // and would be cut away.
    painter.restore();
    painter.setPen(QPen(palette.outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(clip);
    painter.restore();
}
