/*
 * Answers release requests out of a ReleaseState. A latest-release record is copied and its
 * download paths get this service's origin; a client that follows one arrives at the archive
 * route, where deliver() shapes the response by the archive's delivery. The handlers hold the
 * state by reference and look it up at each request, so later changes show at once and the state
 * must outlive the routes.
 */
#include "release_routes.h"

#include <memory>

namespace {

// GitHub's own answer for a missing release or repository.
LocalResponse notFound() {
    return LocalResponse::json(
        404, Json{{"message", "Not Found"}, {"documentation_url", "https://docs.github.com/rest"}});
}

// Addresses recorded as paths become addresses on this service, as the client reached it.
Json withAbsoluteUrls(Json record, const LocalRequest &request) {
    const auto assets = record.find("assets");
    if (assets == record.end() || !assets->is_array())
        return record;
    const std::string origin = "https://" + request.header("host").toStdString();
    for (Json &asset : *assets) {
        if (!asset.is_object())
            continue;
        const auto url = asset.find("browser_download_url");
        // A full address, or a value that is no string, stays as it was recorded.
        if (url != asset.end() && url->is_string() && url->get<std::string>().starts_with('/'))
            *url = origin + url->get<std::string>();
    }
    return record;
}

// The archive's bytes from `offset` on, a piece at a time; endless starts over at the end.
std::function<QByteArray()> pieces(QByteArray bytes, qsizetype offset, bool endless) {
    // Copies of a std::function must continue from one common position, so it lives behind a
    // shared pointer.
    auto position = std::make_shared<qsizetype>(offset);
    // An empty piece is how the finite deliveries end; an endless one needs some bytes to repeat.
    if (endless && bytes.isEmpty())
        bytes = QByteArray(ReleaseState::kPieceBytes, '\0');
    return [bytes, position, endless]() -> QByteArray {
        if (*position >= bytes.size()) {
            if (!endless)
                return {};
            *position = 0;
        }
        // The last piece may be short: 10000 bytes go out as 4096, 4096 and 1808, and the next
        // call starts over or gives an empty piece.
        const QByteArray piece = bytes.mid(*position, ReleaseState::kPieceBytes);
        *position += piece.size();
        return piece;
    };
}

LocalResponse deliver(const ReleaseState::Archive &archive) {
    using Delivery = ReleaseState::Delivery;
    LocalResponse response = LocalResponse::raw(200, {}, "application/octet-stream");
    const QByteArray &bytes = archive.bytes;
    switch (archive.delivery) {
    case Delivery::whole:
        response.body = bytes;
        break;
    case Delivery::withoutLength:
        response.body = bytes;
        response.announceLength = false;
        break;
    case Delivery::piecesWithLength:
        response.announcedLength = bytes.size();
        response.more = pieces(bytes, 0, false);
        break;
    case Delivery::piecesWithoutLength:
        response.announceLength = false;
        response.more = pieces(bytes, 0, false);
        break;
    case Delivery::brokenHalfway:
        // For 5 bytes, 2 are sent while 5 are announced, so the client can tell that the body was
        // cut.
        response.body = bytes.left(bytes.size() / 2);
        response.announcedLength = bytes.size();
        break;
    case Delivery::endless:
        response.announceLength = false;
        response.more = pieces(bytes, 0, true);
        break;
    }
    return response;
}

} // namespace

void installReleaseRoutes(RouteTable &routes, ReleaseState &state) {
    routes.add(
        "GET", QStringLiteral("/repos/:owner/:repo/releases/latest"), [&state](const LocalRequest &request) {
            const Json &record = state.latestRecord(request.param(QStringLiteral("owner")) +
                                                    QLatin1Char('/') + request.param(QStringLiteral("repo")));
            // Null covers both a repository nobody published and a record set back to null.
            if (record.is_null())
                return notFound();
            return LocalResponse::json(200, withAbsoluteUrls(record, request));
        });

    routes.add("GET", QStringLiteral("/:owner/:repo/releases/download/:tag/:name"),
               [&state](const LocalRequest &request) {
                   const ReleaseState::Archive *archive = state.archive(request.path);
                   if (archive == nullptr)
                       return LocalResponse::raw(404, "Not Found", "text/plain; charset=utf-8");
                   return deliver(*archive);
               });

    routes.add("GET", QStringLiteral("/redirect/:hops/*"), [](const LocalRequest &request) {
        bool ok = false;
        const int hops = request.param(QStringLiteral("hops")).toInt(&ok);
        const QString rest = request.param(QStringLiteral("*"));
        if (!ok || hops < 1)
            return LocalResponse::raw(400, "Bad hop count", "text/plain; charset=utf-8");
        // "/redirect/2/a/b" leads to "/redirect/1/a/b" and that to "/a/b". The rest is filled in
        // last, so a "%1" inside it is not taken for a placeholder.
        const QString target =
            hops == 1 ? QLatin1Char('/') + rest : QStringLiteral("/redirect/%1/%2").arg(hops - 1).arg(rest);
        LocalResponse response = LocalResponse::raw(302, {}, {});
        response.headers.append({"Location", target.toUtf8()});
        return response;
    });
}
