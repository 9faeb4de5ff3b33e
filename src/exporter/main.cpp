// vantorel-exporter: a Prometheus exporter for Vantorel wireless LAN devices.

#include "core/common/ipv4.h"
#include "core/net/udp_socket.h"
#include "core/snmp/snmp_codec.h"
#include "exporter/exporter_options.h"
#include "exporter/exporter_site.h"
#include "exporter/privileges.h"
#include "exporter/web_config.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {

// Writes one prefixed line to stderr in the local 8-bit encoding and flushes it, so messages show
// at once under a service manager.
void Say(const QString& text) {
    std::fprintf(stderr, "vantorel-exporter: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Reads at most 1 MiB (1 << 20 bytes), so a longer file is cut. An unreadable file throws EError
// naming the path.
QByteArray ReadPem(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    QByteArray text = file.read(1 << 20);
    text.append('\0'); // libmicrohttpd takes the PEM text as a C string
    return text;
}

// Turns ESocketError into EError with the port. It adds a hint only when the error number is
// EACCES, the case of a low port without the needed capability.
std::unique_ptr<TUdpSocket> OpenTrapPort(quint16 port) {
    auto socket = std::make_unique<TUdpSocket>();
    try {
        socket->Open(QString(), port);
    } catch (const ESocketError& error) {
        QString text = QStringLiteral("cannot receive traps at UDP port %1: %2")
                           .arg(port)
                           .arg(error.Message());
        if (error.Number() == EACCES)
            text += QStringLiteral(" (a port below 1024 needs the capability to bind low ports: "
                                   "run the service with AmbientCapabilities=CAP_NET_BIND_SERVICE, "
                                   "or choose a higher port)");
        throw EError(text);
    }
    return socket;
}

// The order of steps matters. Signals are blocked before any thread starts. The trap port and the
// HTTP listener are bound before capabilities are dropped, since a low port needs them.
int Run(const TExporterOptions& options) {
    // Signals are taken by this thread alone (sigwait); every thread started later
    // inherits the blocked set.
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);
    // With SIGPIPE ignored, writing to a connection the peer has closed returns an error instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    THttpSettings http;
    http.Address = options.ListenAddress;
    http.Port = options.ListenPort;
    // Without a web config the server runs plain HTTP with no authentication; with one, TLS
    // depends on web.Tls() and authentication on the users it lists.
    if (!options.WebConfig.isEmpty()) {
        const TWebConfig web = ReadWebConfig(options.WebConfig);
        if (web.Tls()) {
            http.CertPem = ReadPem(web.CertFile);
            http.KeyPem = ReadPem(web.KeyFile);
        }
        http.Auth = std::make_shared<TBasicAuth>(web.Users);
    }

    std::unique_ptr<TUdpSocket> trapSocket;
    if (options.TrapPort)
        trapSocket = OpenTrapPort(*options.TrapPort);

    TDeviceRegistry registry;
    TExporterMetrics metrics;
    TTrapTally traps;
    TProbeEngineSettings settings;
    settings.AgentPort = options.AgentPort;
    settings.Community = options.Community;
    settings.WaitMs = options.TimeoutMs;
    settings.DiscoveryAddresses = options.DiscoveryAddresses;
    settings.DiscoveryIntervalMs = options.DiscoveryIntervalSeconds * 1000;
    settings.HostsFile = options.HostsFile;
    // Taken before trapSocket is moved into the engine, which leaves trapSocket null.
    const bool trapsCounted = trapSocket != nullptr;
    TProbeEngine engine(settings, registry, metrics, trapsCounted ? &traps : nullptr,
                        std::move(trapSocket));
    TExporterSite site(engine, registry, metrics, trapsCounted ? &traps : nullptr);
    // The server keeps site as a reference to its handler. Locals are destroyed in reverse order,
    // so the server goes before site and the engine.
    THttpServer server(http, site);
    server.Start();

    // Runs after server.Start so that every port is already bound; a failure is only reported and
    // the exporter keeps running.
    if (const QString error = DropCapabilities(); !error.isEmpty())
        Say(QStringLiteral("could not drop its capabilities: %1").arg(error));

    // "listening on" comes last: it says that the exporter is ready.
    if (options.TrapPort)
        Say(QStringLiteral("counting traps at UDP port %1").arg(*options.TrapPort));
    Say(QStringLiteral("listening on %1://%2")
            .arg(http.CertPem.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"),
                 ListenText(options.ListenAddress, server.Port())));

    // SIGHUP reloads the hosts file and waits again. SIGINT and SIGTERM leave the loop, and a
    // failed sigwait is retried.
    for (;;) {
        int received = 0;
        if (sigwait(&handled, &received) != 0)
            continue;
        if (received == SIGHUP) {
            engine.ReloadHosts();
            continue;
        }
        break;
    }
    // New scrapes are refused first; scrapes waiting for a device answer (as failed) when
    // the engine stops; then the server ends.
    server.StopAccepting();
    // Stopping the engine answers each waiting probe with the stopping error. That resumes the
    // suspended requests, so server.Stop's wait usually ends well before its limit.
    engine.Stop();
    server.Stop();
    return 0;
}

} // namespace

// Exit status 2 for bad arguments, 1 for any EError raised while starting or running, 0 for help,
// version and a normal stop.
int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    TExporterOptions options;
    if (const QString error = ParseExporterOptions(arguments, options); !error.isEmpty()) {
        Say(error);
        std::fputs("Try 'vantorel-exporter --help'.\n", stderr);
        return 2;
    }
    if (options.Help) {
        std::fputs(ExporterUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (options.Version) {
        std::fputs(ExporterVersion().toLocal8Bit().constData(), stdout);
        return 0;
    }
    try {
        SnmpCodec::Initialize();
        return Run(options);
    } catch (const EError& error) {
        Say(error.Message());
        return 1;
    }
}
