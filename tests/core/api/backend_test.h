#pragma once

#include "core/api/api_client.h"
#include "core/storage/token_storage.h"
#include "local_service/local_service.h"
#include "support/test_dpapi_channel.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// Every call of these tests goes to a local service in this process, never to the real backend;
// the session is kept through the test data-protection channel.
class BackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.start();
        qputenv("ZELMO_BACKEND_URL", service.baseUrl().toString().toUtf8());
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
    }

    void TearDown() override {
        ApiClient::setTransportForTesting({});
        test::waitFor(TokenStorage::clear());
        qunsetenv("ZELMO_TEST_CA_FILE");
    }

    // Stores a fresh session of the account (the demo account unless given).
    BackendState::TokenPair signIn(BackendAccount *account = nullptr) {
        const BackendState::TokenPair tokens =
            service.backend().issueTokens(account != nullptr ? *account : service.backend().demoAccount());
        test::waitFor(TokenStorage::saveTokens(tokens.accessToken, tokens.refreshToken));
        return tokens;
    }

    // A route that answers with the given status and body.
    void answer(const QByteArray &method, const QString &path, int status, const QByteArray &body,
                QList<QPair<QByteArray, QByteArray>> headers = {}) {
        service.addRoute(method, path, [status, body, headers](const LocalRequest &) {
            LocalResponse response = LocalResponse::raw(status, body, "application/json");
            response.headers += headers;
            return response;
        });
    }

    // The one request the service received for a path; a test failure when there is not exactly one.
    std::optional<LocalRequest> onlyRequestTo(const QString &path) const {
        const QList<LocalRequest> requests = service.requestsTo(path);
        EXPECT_EQ(requests.size(), 1) << path.toStdString();
        if (requests.size() != 1)
            return std::nullopt;
        return requests.first();
    }

    static std::optional<QString> storedAccessToken() {
        return test::waitFor(TokenStorage::getAccessToken());
    }
    static std::optional<QString> storedRefreshToken() {
        return test::waitFor(TokenStorage::getRefreshToken());
    }

    TestDpapiChannel channel;
    LocalService service;
};
