/*
 * Runs the server-list call against the test service that the fixture provides. Each test signs in
 * first, drives the coroutine to its end, and compares the outcome with the recorded request or
 * with the backend's own list. Unusual replies come from overriding the answer for the path, or
 * from editing the backend's list before the fetch.
 */
#include "core/api/servers_api.h"

#include "backend_test.h"

#include "core/common/app_error.h"
#include "support/qstring_printer.h"

namespace {

class ServersApiTest : public BackendTest {};

} // namespace

TEST_F(ServersApiTest, FetchesTheListWithTheBearerInReplyOrder) {
    const BackendState::TokenPair tokens = signIn();
    const QList<Server> servers = test::waitFor(ServersApi::fetchServers());

    const std::optional<LocalRequest> request = onlyRequestTo(QStringLiteral("/api/servers"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->header("authorization"), "Bearer " + tokens.accessToken.toUtf8());
    EXPECT_TRUE(request->body.isEmpty());

    const Json &published = service.backend().servers();
    // Stops on a size mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(servers.size(), qsizetype(published.size()));
    for (qsizetype i = 0; i < servers.size(); ++i)
        EXPECT_EQ(servers.at(i), Server::fromJson(published.at(size_t(i))));
    // The loop runs the same parser on both sides and would miss a mistake in it; these literal
    // values would not.
    EXPECT_EQ(servers.first().name, QStringLiteral("Frankfurt 1"));
    EXPECT_EQ(servers.first().countryCode, QStringLiteral("de"));
    EXPECT_EQ(servers.first().load, ServerLoad::healthy);
}

TEST_F(ServersApiTest, ListsWithoutAnArrayOrWithABadElementFail) {
    signIn();
    // Each reply is a 200 with "success" true, so the failure can come from the shape of "data"
    // alone.
    const QList<QByteArray> replies = {
        R"({"success":true})",
        R"({"success":true,"data":null})",
        R"({"success":true,"data":{"servers":[]}})",
        R"({"success":true,"data":[{"id":1,"name":"A","country":"Germany"},7]})",
        // One server without a name fails the whole list.
        R"({"success":true,"data":[{"id":1,"name":"A","country":"Germany"},{"id":2,"country":"Finland"}]})",
    };
    for (const QByteArray &reply : replies) {
        SCOPED_TRACE(reply.toStdString());
        answer("GET", QStringLiteral("/api/servers"), 200, reply);
        EXPECT_THROW(test::waitFor(ServersApi::fetchServers()), TypeError);
    }
}

TEST_F(ServersApiTest, AnEmptyArrayIsAnEmptyList) {
    signIn();
    service.backend().servers() = Json::array();
    EXPECT_TRUE(test::waitFor(ServersApi::fetchServers()).isEmpty());
}
