/*
 * Sends published installers and redirects to them over plain HTTP. The download route finds the
 * entry at request time and deliver() turns it into a response, with zeros() producing the body
 * piece by piece where no bytes are stored. The downloads object is held by reference and must
 * outlive the routes.
 */
#include "installer_routes.h"

#include <memory>

namespace {

// Zeros a piece at a time, `total` in all; none: without end.
std::function<QByteArray()> zeros(std::optional<qint64> total) {
    // The counter is shared because copying a std::function copies its captures; every copy goes
    // on from the same count.
    auto sent = std::make_shared<qint64>(0);
    return [total, sent]() -> QByteArray {
        qint64 size = InstallerDownloads::kPieceBytes;
        // A total of 150000 gives pieces of 65536, 65536 and 18928 bytes, then empty ones. A total
        // of zero gives an empty piece at once.
        if (total)
            size = qMin(size, *total - *sent);
        if (size <= 0)
            return {};
        *sent += size;
        return QByteArray(qsizetype(size), '\0');
    };
}

LocalResponse deliver(const InstallerDownloads::Installer &installer) {
    using Delivery = InstallerDownloads::Delivery;
    LocalResponse response = LocalResponse::raw(200, {}, "application/octet-stream");
    switch (installer.delivery) {
    case Delivery::whole:
        response.body = installer.bytes;
        break;
    case Delivery::declared:
        response.announcedLength = installer.declaredBytes;
        // Each request gets a new generator, so a repeated download starts from its first byte.
        response.more = zeros(installer.declaredBytes);
        break;
    case Delivery::endless:
        response.announceLength = false;
        response.more = zeros(std::nullopt);
        break;
    }
    return response;
}

} // namespace

void installInstallerRoutes(RouteTable &routes, const InstallerDownloads &downloads) {
    routes.add("GET", QStringLiteral("/installers/:name"), [&downloads](const LocalRequest &request) {
        const InstallerDownloads::Installer *installer =
            downloads.installer(request.param(QStringLiteral("name")));
        if (installer == nullptr)
            return LocalResponse::raw(404, "Not Found", "text/plain; charset=utf-8");
        return deliver(*installer);
    });

    routes.add("GET", QStringLiteral("/installers/to-http/:name"), [](const LocalRequest &request) {
        LocalResponse response = LocalResponse::raw(302, {}, {});
        // The Host header brings along the port the client used. The name is not looked up here,
        // so an unpublished one is redirected too and gets its 404 at the target.
        const QByteArray target = "http://" + request.header("host") +
                                  InstallerDownloads::path(request.param(QStringLiteral("name"))).toUtf8();
        response.headers.append({"Location", target});
        return response;
    });
}
