// Starts the local service on its own for a person trying the client or a test that wants it in
// another process, prints where it listens, and serves until interrupted or killed.
#include "core/common/app_error.h"
#include "local_service.h"
#include "scale_fixtures.h"
#include "support/vless_relay.h"
#include "vless_subscription.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler writes to end 1 and the event loop watches end 0. They sit at namespace scope
// because a signal handler gets no context argument through which it could reach them.
int signalPipe[2] = {-1, -1};

// Turns a signal into a readable socket. It is installed only after the pair exists, so the write
// end is open by the time it can run.
void onSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, so the temporary certificate folder is removed.
void quitOnSignals(QCoreApplication &app) {
    // Without the pair no handler is installed: both signals keep their default action and end the
    // process at once, without the cleanup that a return from main() brings.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    // The application owns the notifier. The byte's value carries nothing; that the socket becomes
    // readable is enough to quit.
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // Zeroing the structure leaves the flags at 0, and the empty mask blocks no further signals
    // while the handler runs, apart from the one being handled.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// Prints one line and flushes it. When stdout is a pipe it is normally block-buffered, so a parent
// process waiting for a line would otherwise see nothing until the buffer filled.
void say(const QString &line) {
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelmo_local_service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Loopback HTTPS service that plays the Zelmo VPN backend"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port on 127.0.0.1 (0: a free one)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption certOption(
        QStringLiteral("cert-dir"),
        QStringLiteral("Folder for the certificates, reused on later starts (default: a temporary one)."),
        QStringLiteral("folder"));
    const QCommandLineOption untrustedOption(
        QStringLiteral("untrusted"),
        QStringLiteral("Present a certificate of an authority no client knows."));
    const QCommandLineOption emailOption(
        QStringLiteral("demo-email"), QStringLiteral("E-mail of the demo account."), QStringLiteral("email"));
    const QCommandLineOption passwordOption(QStringLiteral("demo-password"),
                                            QStringLiteral("Password of the demo account."),
                                            QStringLiteral("password"));
    const QCommandLineOption noControlOption(QStringLiteral("no-control"),
                                             QStringLiteral("Do not serve the /__control/ endpoints."));
    const QCommandLineOption quietOption(QStringLiteral("quiet"),
                                         QStringLiteral("Do not print each request."));
    const QCommandLineOption vlessOption(
        QStringLiteral("vless-server"),
        QStringLiteral("Play the VPN servers too: a VLESS server on loopback that every link of the "
                       "subscription leads to."));
    const QCommandLineOption serversOption(
        QStringLiteral("servers"),
        QStringLiteral("Serve this many servers over sixty countries in place of the five (at most 100000)."),
        QStringLiteral("count"));
    const QCommandLineOption endpointsOption(
        QStringLiteral("endpoints"),
        QStringLiteral("With --vless-server: links for only the first this many servers."),
        QStringLiteral("count"));
    const QCommandLineOption notificationsOption(
        QStringLiteral("notifications"),
        QStringLiteral("Give the demo account this many more notifications of realistic lengths (at most "
                       "100000)."),
        QStringLiteral("count"));
    parser.addOptions({portOption, certOption, untrustedOption, emailOption, passwordOption, noControlOption,
                       quietOption, vlessOption, serversOption, endpointsOption, notificationsOption});
    // Prints the help or an error and exits by itself on --help or an unknown option, so the code
    // below runs only with options that parsed.
    parser.process(app);

    LocalService::Options options;
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The flag catches text that is no number, the range catches what the cast below would wrap:
    // 70000 would become port 4464.
    if (!portOk || port > 65535) {
        std::fputs("zelmo_local_service: --port needs a number from 0 to 65535\n", stderr);
        return 2;
    }
    options.port = quint16(port);
    options.certificateFolder = parser.value(certOption);
    options.certificateMode = parser.isSet(untrustedOption) ? LocalService::CertificateMode::untrusted
                                                            : LocalService::CertificateMode::trusted;
    options.controlEndpoints = !parser.isSet(noControlOption);
    // The account's defaults are replaced only when an option is given, so the lines printed at
    // the end show the values in force either way.
    if (parser.isSet(emailOption))
        options.backend.demoEmail = parser.value(emailOption);
    if (parser.isSet(passwordOption))
        options.backend.demoPassword = parser.value(passwordOption);

    // Gives the fallback when the option is absent, the number when it is from 0 to 100000, and -2
    // for anything else, such as "abc" or 100001. No fallback used here is -2, so a bad value
    // can't pass for a missing one.
    const auto count = [&parser](const QCommandLineOption &option, int fallback) {
        if (!parser.isSet(option))
            return fallback;
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        return ok && value >= 0 && value <= 100000 ? value : -2;
    };
    // -1 means "not given" and differs from 0: --servers 0 installs an empty list, while leaving
    // the option out keeps the default servers.
    const int servers = count(serversOption, -1);
    const int endpoints = count(endpointsOption, -1);
    const int notifications = count(notificationsOption, 0);
    // Bad arguments end the run with status 2 before the service exists; failures to start below
    // give status 1.
    if (servers == -2 || endpoints == -2 || notifications == -2) {
        std::fputs("zelmo_local_service: --servers, --endpoints and --notifications need a number from 0 to "
                   "100000\n",
                   stderr);
        return 2;
    }

    // The fixtures and callbacks are put in place before start(), so the first client already
    // meets the complete data and its request is printed.
    LocalService service(options);
    if (servers >= 0)
        scale_fixtures::installManyServers(service.backend(), servers);
    scale_fixtures::addManyNotifications(service.backend(), service.backend().demoAccount(), notifications);
    // Puts the reset code on stdout, where a person or a test can pick it up to finish a password
    // reset.
    service.backend().onResetCode = [](const QString &email, const QString &code) {
        say(QStringLiteral("reset_code=%1 %2").arg(email, code));
    };
    if (!parser.isSet(quietOption)) {
        QObject::connect(&service, &LocalService::requestReceived, [](const LocalRequest &request) {
            say(QStringLiteral("request=%1 %2")
                    .arg(QString::fromLatin1(request.method), QString::fromUtf8(request.target)));
        });
    }
    // A failed start arrives as an exception; caught here, it becomes one line on stderr and an
    // exit status that a calling script can test.
    try {
        service.start();
    } catch (const AppError &e) {
        std::fprintf(stderr, "zelmo_local_service: %s\n", qPrintable(e.message()));
        return 1;
    }

    // A user id of this run only: the links of this service's subscription are the only way in.
    std::unique_ptr<VlessRelay> vless;
    if (parser.isSet(vlessOption)) {
        // One id goes to both the relay and the subscription, so the links carry the id that the
        // relay was created with.
        const QString userId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        vless = std::make_unique<VlessRelay>(userId);
        // The constructor reports no error of its own here; port 0 means that it is not listening,
        // and links to it would lead nowhere.
        if (vless->port() == 0) {
            std::fputs("zelmo_local_service: the VLESS server could not listen\n", stderr);
            return 1;
        }
        installVlessSubscription(service, userId, vless->port(), endpoints);
        // What crossed a tunnel shows as the connections the server carried on.
        if (!parser.isSet(quietOption))
            vless->setOnRelayed([](const QString &host, quint16 port) {
                say(QStringLiteral("relayed=%1:%2").arg(host).arg(port));
            });
    }

    // Handlers go in before anything is announced, because a parent process may send SIGTERM as
    // soon as it reads "ready".
    quitOnSignals(app);
    // Each result is a key=value line. The bare "ready" comes last, so a reader that waits for it
    // has already been given the addresses, the certificate file and the account.
    say(QStringLiteral("url=%1").arg(service.baseUrl().toString()));
    if (vless)
        say(QStringLiteral("vless_port=%1").arg(vless->port()));
    say(QStringLiteral("ca_file=%1").arg(service.caCertificateFile()));
    say(QStringLiteral("demo_email=%1").arg(options.backend.demoEmail));
    say(QStringLiteral("demo_password=%1").arg(options.backend.demoPassword));
    say(QStringLiteral("ready"));
    // Returns once quit() is called. Leaving main() then destroys the relay first and the service
    // after it, in reverse order of their declaration.
    return app.exec();
}
