/*
 * Checks how a local HTTPS service publishes release records, delivers archives and answers
 * redirects, and that the zip builder keeps entry names unchanged. Tests publish through
 * `service.releases()` and then read over a bare TLS socket, since they must see missing lengths,
 * truncated bodies and who closed the connection. The fixture's `get` splits the received bytes
 * into a RawAnswer, whose methods look up the status and headers in the head. Redirects are not
 * followed, so a test sees one hop at a time.
 */
#include "local_service/local_service.h"
#include "local_service/zip_archive.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <zip.h>

namespace {

// `closedByServer` stays false when reading stopped at the byte limit or the timeout, which is how
// an endless answer is told from a finished one.
struct RawAnswer {
    QByteArray head;
    QByteArray body;
    bool closedByServer = false;

    // Cuts at the first colon, so a value with colons of its own stays whole, and trimming removes
    // the \r left by splitting at \n. The status line has no colon and is skipped. The first
    // header of that name wins.
    std::optional<QByteArray> findHeader(const QByteArray &name) const {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return std::nullopt;
    }
    // Gives an empty value for both a missing and an empty header; use `hasHeader` to tell them
    // apart.
    QByteArray header(const QByteArray &name) const { return findHeader(name).value_or(QByteArray()); }
    bool hasHeader(const QByteArray &name) const { return findHeader(name).has_value(); }
    // "HTTP/1.1 200 OK" gives 200. An empty head gives 0, so a failed connection matches no
    // expected status.
    int status() const { return head.split(' ').value(1).toInt(); }
};

class LocalServiceRelease : public ::testing::Test {
protected:
    void SetUp() override { service.start(); }

    // One GET over TLS, read until the service closes or `limit` bytes have come.
    RawAnswer get(const QString &path, qsizetype limit = 64 * 1024 * 1024) {
        QSslSocket socket;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates({service.caCertificate()});
        socket.setSslConfiguration(config);
        QByteArray received;
        RawAnswer answer;
        QEventLoop loop;
        QObject::connect(&socket, &QSslSocket::readyRead, &loop, [&] {
            received += socket.readAll();
            if (received.size() >= limit)
                loop.quit();
        });
        QObject::connect(&socket, &QSslSocket::disconnected, &loop, [&] {
            answer.closedByServer = true;
            loop.quit();
        });
        // The request can only be written usefully once the handshake is done. It has no
        // Connection header.
        QObject::connect(&socket, &QSslSocket::encrypted, &loop, [&] {
            socket.write("GET " + path.toUtf8() +
                         " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(service.port()) + "\r\n\r\n");
        });
        // Ends the wait if the service neither closes nor reaches the limit, and also if the
        // connection never comes up.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), service.port(),
                                      QStringLiteral("127.0.0.1"));
        loop.exec();
        received += socket.readAll();
        // Must come before the abort: aborting an open socket emits `disconnected`, and the
        // handler would then set `closedByServer` although this side hung up.
        QObject::disconnect(&socket, nullptr, &loop, nullptr);
        socket.abort();
        // The first blank line ends the head. An archive may contain the same four bytes later,
        // which then belong to the body.
        const qsizetype end = received.indexOf("\r\n\r\n");
        answer.head = received.left(end);
        answer.body = received.mid(end + 4);
        return answer;
    }

    LocalService service;
};

// Lists the names in archive order, or returns an empty list if libzip can't open the bytes. The 0
// passed for the buffer source leaves the memory with the caller, so `archive` has to outlive the
// reading.
QStringList entryNames(const QByteArray &archive) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source =
        zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    zip_t *zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    QStringList names;
    // A successful open takes over the source, so it is freed by hand only on failure; otherwise
    // `zip_discard` releases both.
    if (zip == nullptr) {
        zip_source_free(source);
        return names;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
        names.append(QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0)));
    zip_discard(zip);
    return names;
}

} // namespace

TEST(ZipArchive, KeepsEveryEntryNameAsGiven) {
    // Names that climb out of a folder, start at the root or use backslashes must come through
    // untouched, so that such archives can be built on purpose. The order is compared too.
    const QStringList names = {
        "folder/", "folder/XRAY.EXE", "../../evil.exe", "/absolute/evil.dll", "..\\back\\slash.exe", "empty"};
    QList<zip_archive::Entry> entries;
    // "empty" gets no bytes, which covers an entry without content, and only "folder/" ends in a
    // slash.
    for (const QString &name : names)
        entries.append({name, name == "empty" ? QByteArray() : name.toUtf8(), name.endsWith('/')});
    EXPECT_EQ(entryNames(zip_archive::build(entries)), names);
}

TEST_F(LocalServiceRelease, LatestRecordIsServedWithAddressesOnThisService) {
    EXPECT_EQ(get(QStringLiteral("/repos/XTLS/Xray-core/releases/latest")).status(), 404);

    const QByteArray archive = zip_archive::build({{QStringLiteral("xray.exe"), "engine"}});
    // Returns the path under which the archive is served, made of repository, tag and file name.
    // The record's download address is checked against it below.
    const QString path =
        service.releases().publishRelease(ReleaseState::kXrayRepository, QStringLiteral("v26.4.1"),
                                          QStringLiteral("Xray-windows-64.zip"), archive);
    EXPECT_EQ(path, QStringLiteral("/XTLS/Xray-core/releases/download/v26.4.1/Xray-windows-64.zip"));
    const RawAnswer answer = get(QStringLiteral("/repos/XTLS/Xray-core/releases/latest"));
    ASSERT_EQ(answer.status(), 200);
    const Json record = json::parse(answer.body);
    EXPECT_EQ(record["tag_name"], "v26.4.1");
    ASSERT_EQ(record["assets"].size(), 1u);
    const Json &asset = record["assets"][0];
    EXPECT_EQ(asset["name"], "Xray-windows-64.zip");
    EXPECT_EQ(asset["size"], archive.size());
    // The digest covers the archive's own bytes, written as lower-case hex after the "sha256:"
    // prefix.
    EXPECT_EQ(asset["digest"],
              "sha256:" +
                  QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex().toStdString());
    EXPECT_EQ(asset["browser_download_url"], service.url(path).toString().toStdString());
    // The other engine's repository has nothing published.
    EXPECT_EQ(get(QStringLiteral("/repos/SagerNet/sing-box/releases/latest")).status(), 404);
}

TEST_F(LocalServiceRelease, ArchivesComeInEachDeliveryForm) {
    QByteArray bytes(20000, Qt::Uninitialized);
    // The values repeat only every 251 bytes, so a lost, doubled or shifted piece shows up in the
    // comparison unless it is a multiple of that.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);
    const QString path = QStringLiteral("/SagerNet/sing-box/releases/download/v1/a.zip");
    using Delivery = ReleaseState::Delivery;
    struct Case {
        const char *name;
        Delivery delivery;
        // Unset means the header must be absent, not zero.
        std::optional<qint64> contentLength;
        // What must really arrive: the broken case announces 20000 bytes but delivers 10000.
        QByteArray body;
    };
    const QList<Case> cases = {
        {"whole", Delivery::whole, bytes.size(), bytes},
        {"without length", Delivery::withoutLength, std::nullopt, bytes},
        {"pieces with length", Delivery::piecesWithLength, bytes.size(), bytes},
        {"pieces without length", Delivery::piecesWithoutLength, std::nullopt, bytes},
        {"broken halfway", Delivery::brokenHalfway, bytes.size(), bytes.left(bytes.size() / 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.releases().publishArchive(path, bytes, c.delivery);
        const RawAnswer answer = get(path);
        EXPECT_EQ(answer.status(), 200);
        // Where no length is sent, the close is the only sign that the body is complete.
        EXPECT_TRUE(answer.closedByServer);
        if (c.contentLength)
            EXPECT_EQ(answer.header("Content-Length").toLongLong(), *c.contentLength);
        else
            EXPECT_FALSE(answer.hasHeader("Content-Length"));
        EXPECT_EQ(answer.body, c.body);
    }

    // Only the delivery changes; the bytes published last under this path are kept and sent over
    // and over.
    service.releases().setDelivery(path, Delivery::endless);
    const RawAnswer endless = get(path, 10 * bytes.size());
    EXPECT_FALSE(endless.closedByServer);
    EXPECT_FALSE(endless.hasHeader("Content-Length"));
    // The limit of 200000 counts the head as well, so the body may fall slightly short of it;
    // 180000 leaves room for that.
    EXPECT_GE(endless.body.size(), 9 * bytes.size());
    // Two full copies in a row show that the repeat starts without a gap.
    EXPECT_EQ(endless.body.left(2 * bytes.size()), bytes + bytes);

    EXPECT_EQ(get(QStringLiteral("/SagerNet/sing-box/releases/download/v1/missing.zip")).status(), 404);
}

TEST_F(LocalServiceRelease, RedirectChainsEndAtThePath) {
    // The number counts the hops left: 3 points to 2, and 1 points to the bare path. The target
    // archive need not be published, as only the Location is read.
    const RawAnswer first = get(QStringLiteral("/redirect/3/XTLS/Xray-core/releases/download/v1/x.zip"));
    EXPECT_EQ(first.status(), 302);
    EXPECT_EQ(first.header("Location"), "/redirect/2/XTLS/Xray-core/releases/download/v1/x.zip");
    const RawAnswer last = get(QStringLiteral("/redirect/1/XTLS/Xray-core/releases/download/v1/x.zip"));
    EXPECT_EQ(last.status(), 302);
    EXPECT_EQ(last.header("Location"), "/XTLS/Xray-core/releases/download/v1/x.zip");
    // Zero hops is refused as a bad request and not treated as the path itself.
    EXPECT_EQ(get(QStringLiteral("/redirect/0/x")).status(), 400);
}
