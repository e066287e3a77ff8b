/*
 * Builds the starting data of the local backend as fresh JSON values on each call. BackendState
 * takes one copy of each at construction, so later changes to its copy do not reach back here.
 */
#include "backend_catalogue.h"

#include "core/app_version.h"

namespace backend_catalogue {

Json servers() {
    Json list = Json::array();
    // Keeps the entries uniform: the port is the same for each location, and the flag member
    // repeats the country code.
    const auto add = [&list](qint64 id, const char *name, const char *country, const char *code,
                             const char *city, double lat, double lng, const char *load) {
        list.push_back(Json{{"id", id},
                            {"name", name},
                            {"country", country},
                            {"countryCode", code},
                            {"city", city},
                            {"port", 443},
                            {"lat", lat},
                            {"lng", lng},
                            {"load", load},
                            {"flag", code}});
    };
    add(1, "Frankfurt 1", "Germany", "de", "Frankfurt", 50.1109, 8.6821, "healthy");
    add(2, "Amsterdam 1", "Netherlands", "nl", "Amsterdam", 52.3676, 4.9041, "busy");
    add(3, "Helsinki 1", "Finland", "fi", "Helsinki", 60.1699, 24.9384, "healthy");
    add(4, "Istanbul 1", "Turkey", "tr", "Istanbul", 41.0082, 28.9784, "full");
    add(5, "Dubai 1", "United Arab Emirates", "ae", "Dubai", 25.2048, 55.2708, "healthy");
    return list;
}

Json appVersion() {
    // The leading :: is needed because inside this namespace the plain name appVersion means this
    // function, not the constant of the client.
    return Json{{"latestVersion", json::toStd(QString(::appVersion))},
                {"minVersion", "1.0.0"},
                {"downloadUrl", ""},
                {"changelog", ""},
                {"sha256", ""},
                {"signerThumbprint", ""}};
}

Json blocklist() {
    // The inner list holds plain strings rather than key and value pairs, so it becomes a JSON
    // array while the outer one becomes an object.
    return Json{{"version", "2026.12.01"},
                {"domains",
                 {"doubleclick.net", "googlesyndication.com", "googleadservices.com", "adservice.google.com",
                  "ads.yahoo.com", "adnxs.com", "taboola.com", "outbrain.com", "scorecardresearch.com",
                  "app-measurement.com"}}};
}

} // namespace backend_catalogue
