/*
 * Moves the process's environment variables onto a temporary folder tree and a local service, then
 * undoes it. The constructor, pointAt and outside callers all change variables through set, which
 * logs the previous value in _saved, and the destructor replays that log. A variable changed past
 * set would not be restored.
 */
#include "bench_environment.h"

#include "local_service/ip_echo_routes.h"
#include "local_service/local_service.h"
#include "support/process_wide_state.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

// The addresses that take the service's root; the IP-echo and flag services have paths of their
// own.
constexpr const char *kRootAddresses[] = {
    "ZELMO_BACKEND_URL",       "ZELMO_GEO_IPWHOIS_URL", "ZELMO_GEO_IPAPI_URL",
    "ZELMO_GEO_GEOJS_URL",     "ZELMO_HTTP_204_URL",    "ZELMO_SPEED_TEST_URL",
    "ZELMO_DNS_LEAK_TEST_URL", "ZELMO_RELEASE_API_URL", "ZELMO_RELEASE_DOWNLOAD_URL"};
constexpr const char *kIpEchoAddresses[] = {"ZELMO_IP_ECHO_URL", "ZELMO_IP_ECHO_IPV4_URL",
                                            "ZELMO_IP_ECHO_IPV4_PLAIN_URL"};

} // namespace

BenchEnvironment::BenchEnvironment() {
    const auto folder = [this](const char *variable, const char *name) {
        const QString path = QDir(_root.path()).filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        // Owner-only access is what the XDG standard demands of the runtime folder; the other
        // folders get the same.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        set(variable, path.toUtf8());
    };
    folder("HOME", "home");
    folder("XDG_RUNTIME_DIR", "runtime");
    folder("XDG_CONFIG_HOME", "home/.config");
    folder("XDG_DATA_HOME", "home/.local/share");
    folder("XDG_CACHE_HOME", "home/.cache");
    folder("APPDATA", "appdata");
    folder("LOCALAPPDATA", "localappdata");
    folder("TEMP", "temp");
    folder("TMP", "temp");
    folder("TMPDIR", "temp");
    // Must follow the folder calls, so that paths looked up from here on come from the new
    // variables.
    test::forgetProcessWideState();
}

BenchEnvironment::~BenchEnvironment() {
    // Newest first, because a name set twice has two entries. If HOME went from A to B to C, the
    // log holds A then B, and only the backward walk ends on A.
    for (auto saved = _saved.rbegin(); saved != _saved.rend(); ++saved) {
        if (saved->second)
            qputenv(saved->first.constData(), *saved->second);
        else
            qunsetenv(saved->first.constData());
    }
    test::forgetProcessWideState();
}

void BenchEnvironment::set(const char *name, const QByteArray &value) {
    // The old value has to be read before qputenv replaces it. A variable that was unset is kept
    // apart from one that was empty, so it can be removed again.
    _saved.emplace_back(QByteArray(name), qEnvironmentVariableIsSet(name)
                                              ? std::optional<QByteArray>(qgetenv(name))
                                              : std::nullopt);
    qputenv(name, value);
}

void BenchEnvironment::pointAt(const LocalService &service) {
    set("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
    for (const char *name : kRootAddresses)
        set(name, service.baseUrl().toString().toUtf8());
    for (const char *name : kIpEchoAddresses)
        set(name, service.url(kIpEchoPath).toString().toUtf8());
    set("ZELMO_FLAG_IMAGES_URL", service.url(QStringLiteral("/flags")).toString().toUtf8());
    set("ZELMO_BACKEND_HOST_URL", "127.0.0.1");
}

// Reads the environment as it is now, so without a living BenchEnvironment it gives the process's
// own value.
QString BenchEnvironment::folder(const char *variable) {
    return qEnvironmentVariable(variable);
}

// Sorts its own copy, leaving the caller's order alone. For 4, 1, 3, 2 the middle index is 2 and
// the result (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
