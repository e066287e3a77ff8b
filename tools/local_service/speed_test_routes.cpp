/*
 * Parses the byte count of a download request and lets the shared SpeedTestDownload answer it; the
 * route keeps a reference, so download must outlive it.
 */
#include "speed_test_routes.h"

void installSpeedTestRoutes(RouteTable &routes, const SpeedTestDownload &download) {
    routes.add("GET", QStringLiteral("/__down"), [&download](const LocalRequest &request) {
        bool valid = false;
        const qint64 requested = request.queryValue(QStringLiteral("bytes")).toLongLong(&valid);
        // Zero is a valid count.
        if (!valid || requested < 0)
            return LocalResponse::json(400, Json{{"success", false}, {"message", "bytes must be a count"}});
        return download.answer(requested);
    });
}
