#pragma once

// The signed-in user's subscription, served by the local service: the backend hands out its
// address and "/sub/<id>" answers with the links the test sets.
#include "core/storage/token_storage.h"
#include "core/vpn/vless_config.h"
#include "local_service/local_service.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace home_test {

// Preferences keep the path of their file for the life of the process: the app data folder is the
// test process's own throughout, and each test starts without stored settings.
inline QString preferencesFile() {
    return QDir(qEnvironmentVariable("APPDATA")).filePath(QStringLiteral("ZelmoVPN/prefs.json"));
}

inline void clearPreferences() {
    QFile::remove(preferencesFile());
}

// "vless://<id>@<address>:<port>?type=tcp&security=none#<remark>".
inline QString vlessLink(const VlessConfig &config) {
    return QStringLiteral("vless://%1@%2:%3?type=tcp&security=none#%4")
        .arg(config.id, config.address, QString::number(config.port),
             QString::fromLatin1(QUrl::toPercentEncoding(config.remark)));
}

class Subscription {
public:
    // Points the backend at the service, signs the demo account in and serves the links.
    void install(LocalService &service) {
        qputenv("ZELMO_BACKEND_URL", service.baseUrl().toString().toUtf8());
        const BackendState::TokenPair tokens = service.backend().issueTokens(service.backend().demoAccount());
        test::waitFor(TokenStorage::saveTokens(tokens.accessToken, tokens.refreshToken));
        service.addRoute("GET", QStringLiteral("/sub/:id"), [links = _links](const LocalRequest &) {
            return LocalResponse::raw(200, links->join(QLatin1Char('\n')).toUtf8(),
                                      "text/plain; charset=utf-8");
        });
    }

    void setLinks(const QStringList &links) { *_links = links; }
    void setEndpoints(const QList<VlessConfig> &configs) {
        QStringList links;
        for (const VlessConfig &config : configs)
            links.append(vlessLink(config));
        setLinks(links);
    }

private:
    std::shared_ptr<QStringList> _links = std::make_shared<QStringList>();
};

} // namespace home_test
