/*
 * Turns the exporter's command line into TExporterOptions, and builds its --help and --version
 * texts. ParseExporterOptions walks the arguments once. It takes "--name=value", "--name value"
 * for the options in valueOptions, and the flags --help, -h and --version. It stops at the first
 * error and returns that error's text, or an empty text on success. Numbers go through Number's
 * range check, and --listen goes through ParseListen. Each --target is expanded into addresses,
 * which are deduplicated across every --target of the call and capped in total. HelpItem lays out
 * the module list in the same columns as the fixed option text.
 */
#include "exporter/exporter_options.h"

#include "core/common/ipv4.h"
#include "core/snmp/discovery_target.h"
#include "core/snmp/oid_manager.h"
#include "exporter/probe_module.h"

#include <set>

namespace {

// 262144 addresses, the size of four /16 ranges, counted over all --target options together.
constexpr size_t kMaxDiscoveryAddresses = 4 * 65536;

// The range is inclusive. toInt rejects text that is not a number or is outside int, and an
// explicit '+' is refused as well. `value` is written even when the check fails, so callers only
// use it after a true result.
bool Number(const QString& text, int lo, int hi, int& value) {
    bool ok = false;
    value = text.toInt(&ok);
    return ok && value >= lo && value <= hi && !text.startsWith(u'+');
}

QString ParseListen(const QString& text, TExporterOptions& options) {
    const QString error =
        QStringLiteral("--listen wants ADDRESS:PORT (e.g. 127.0.0.1:9797, or :9797 for every "
                       "address), not \"%1\"")
            .arg(text);
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0)
        return error;
    int port = 0;
    // Port 0 is accepted here, unlike --port; the header gives it as "any free port".
    if (!Number(text.mid(colon + 1), 0, 65535, port))
        return error;
    const QString address = text.left(colon);
    if (address.isEmpty()) {
        options.ListenAddress = 0;
    } else {
        const std::optional<uint32_t> parsed = ParseIpv4(address);
        // Blanks around the address are refused as well. Both checks run before anything is
        // stored, so a bad --listen leaves the options unchanged.
        if (!parsed || address.trimmed() != address)
            return error;
        options.ListenAddress = *parsed;
    }
    options.ListenPort = static_cast<quint16>(port);
    return {};
}

} // namespace

// `address` is in host byte order, as in ListenAddress.
QString ListenText(quint32 address, quint16 port) {
    return QStringLiteral("%1:%2").arg(FormatIpv4(address)).arg(port);
}

QString ParseExporterOptions(const QStringList& arguments, TExporterOptions& options) {
    static const QStringList valueOptions = {QStringLiteral("listen"),
                                             QStringLiteral("port"),
                                             QStringLiteral("community"),
                                             QStringLiteral("timeout"),
                                             QStringLiteral("hosts"),
                                             QStringLiteral("target"),
                                             QStringLiteral("discovery-interval"),
                                             QStringLiteral("trap-port"),
                                             QStringLiteral("web-config")};
    // Shared by every --target in this call. Overlapping or repeated targets therefore add each
    // address once, in the order it was first named.
    std::set<quint32> seen;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // The flags are checked before the "--" test so that "-h" is accepted. They never take a
        // value, and parsing goes on so that a later bad argument still fails.
        if (arg == u"--help" || arg == u"-h") {
            options.Help = true;
            continue;
        }
        if (arg == u"--version") {
            options.Version = true;
            continue;
        }
        if (!arg.startsWith(QLatin1String("--")))
            return QStringLiteral("unexpected argument \"%1\"").arg(arg);
        QString name = arg.mid(2);
        QString value;
        // Splits at the first '=': "--listen=:9797" gives name "listen" and value ":9797".
        // "--help=x" gives name "help", which is not a value option and so fails as unknown below.
        const qsizetype equals = name.indexOf(u'=');
        if (equals >= 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
        } else if (valueOptions.contains(name)) {
            if (i + 1 >= arguments.size())
                return QStringLiteral("option --%1 needs a value").arg(name);
            // The next argument is taken as the value whatever it looks like. "--community --port"
            // makes the community "--port".
            value = arguments[++i];
        }
        // Past the flags, only value options are known, so any other name ends the parse here.
        if (!valueOptions.contains(name))
            return QStringLiteral("unknown option \"--%1\"").arg(name);
        int number = 0;
        if (name == u"listen") {
            if (const QString error = ParseListen(value, options); !error.isEmpty())
                return error;
        } else if (name == u"port") {
            if (!Number(value, 1, 65535, number))
                return QStringLiteral("--port wants a number from 1 to 65535, not \"%1\"")
                    .arg(value);
            options.AgentPort = static_cast<quint16>(number);
        } else if (name == u"community") {
            options.Community = value.toLatin1();
        } else if (name == u"timeout") {
            if (!Number(value, 0, 3600000, number))
                return QStringLiteral("--timeout wants milliseconds, not \"%1\"").arg(value);
            // The milliseconds, up to 3600000 (one hour), are passed through
            // TOidManager::RequestTimeoutFor rather than stored as given.
            options.TimeoutMs = TOidManager::RequestTimeoutFor(number);
        } else if (name == u"hosts") {
            options.HostsFile = value;
        } else if (name == u"target") {
            QString error;
            const QStringList addresses = DiscoveryAddresses(value, &error);
            // DiscoveryAddresses signals failure with an empty list and fills `error`.
            if (addresses.isEmpty())
                return QStringLiteral("--target %1: %2").arg(value, error);
            for (const QString& address : addresses) {
                // An expanded address that ParseIpv4 does not accept is skipped without an error.
                const std::optional<uint32_t> parsed = ParseIpv4(address);
                if (parsed && seen.insert(*parsed).second)
                    options.DiscoveryAddresses.push_back(*parsed);
            }
            // The check runs after each target is merged, so it fails on the --target that first
            // takes the running total past the cap.
            if (options.DiscoveryAddresses.size() > kMaxDiscoveryAddresses)
                return QStringLiteral("--target: more than %1 addresses in all")
                    .arg(kMaxDiscoveryAddresses);
            // The target's text is kept even when every one of its addresses was already known.
            options.Targets << value;
        } else if (name == u"discovery-interval") {
            if (!Number(value, 1, 86400, number))
                return QStringLiteral("--discovery-interval wants seconds from 1 to 86400, not "
                                      "\"%1\"")
                    .arg(value);
            options.DiscoveryIntervalSeconds = number;
        } else if (name == u"trap-port") {
            if (!Number(value, 1, 65535, number))
                return QStringLiteral("--trap-port wants a number from 1 to 65535, not \"%1\"")
                    .arg(value);
            // TrapPort stays empty unless --trap-port is given.
            options.TrapPort = static_cast<quint16>(number);
        } else if (name == u"web-config") {
            options.WebConfig = value;
        }
    }
    // Help and Version are only recorded; the caller decides what to print and when to exit.
    return {};
}

QString ExporterVersion() {
    return QStringLiteral("vantorel-exporter (Vantorel Manager System) " VANTOREL_VERSION "\n");
}

namespace {

// "  name" and the text from column 24, wrapped within 79 columns, as the other items.
QString HelpItem(const QString& name, const QString& text) {
    constexpr int kColumn = 24;
    constexpr int kWidth = 79;
    QString out = QStringLiteral("  ") + name;
    // A name that leaves no blank before column 24, that is "  " plus 22 or more characters, puts
    // its text on the next line, indented to column 24. A 10-character name is padded with 12
    // blanks.
    if (out.size() + 1 > kColumn)
        out += u'\n' + QString(kColumn, u' ');
    else
        out += QString(kColumn - out.size(), u' ');
    int column = kColumn;
    bool lineStart = true;
    // Splitting with SkipEmptyParts folds runs of blanks into one. Words are placed greedily, and
    // a word starts a new line only when a blank plus the word would pass column 79.
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The first word on a line is never moved down, so a word longer than 55 columns overruns
        // the width instead of being wrapped forever.
        if (!lineStart && column + 1 + word.size() > kWidth) {
            out += u'\n' + QString(kColumn, u' ');
            column = kColumn;
            lineStart = true;
        }
        if (!lineStart) {
            out += u' ';
            ++column;
        }
        out += word;
        column += static_cast<int>(word.size());
        lineStart = false;
    }
    return out + u'\n';
}

} // namespace

QString ExporterUsage() {
    QString modules;
    // The modules appear in the order ProbeModules gives them, between the "Modules:" heading and
    // "Options:".
    for (const TProbeModule& module : ProbeModules())
        modules += HelpItem(module.Name, module.Description);
    return QStringLiteral(
               "Usage: vantorel-exporter [OPTION]...\n"
               "  or:  vantorel-exporter --help | --version\n"
               "A Prometheus exporter for Vantorel wireless LAN devices: reads a device's\n"
               "up-time, statistics counters, link quality, signal strength and associated\n"
               "stations over SNMP v1 when Prometheus scrapes /probe?target=ADDRESS, offers\n"
               "the devices it knows (a host table file, a discovery) for Prometheus's HTTP\n"
               "service discovery at /sd, and its own metrics at /metrics. Counters are\n"
               "extended to 64 bits across their wraps; a variable a device lacks is left\n"
               "out and counted; a lost datagram is sent again within the scrape's time-out.\n"
               "SIGHUP reads the host table file again; SIGINT and SIGTERM stop it.\n"
               "\n"
               "Endpoints:\n"
               "  /probe?target=ADDRESS[:PORT][&module=NAME]\n"
               "                        one device's metrics (text format, or OpenMetrics\n"
               "                        when the Accept header asks for it)\n"
               "  /sd                   the known devices as HTTP service discovery JSON,\n"
               "                        labelled product_type and device_name\n"
               "  /metrics              the exporter's own metrics: probes, durations,\n"
               "                        devices, traps by device and kind, the process\n"
               "\n"
               "Modules:\n") +
           modules +
           QStringLiteral(
               "\n"
               "Options:\n"
               "  --listen ADDRESS:PORT where to serve HTTP (default 127.0.0.1:9797; :PORT\n"
               "                        for every address: firewall it, the devices'\n"
               "                        community answers through it)\n"
               "  --port PORT           agent UDP port (default 161)\n"
               "  --community C         read community (default public)\n"
               "  --timeout MS          wait per request in ms, kept within 1000..30000\n"
               "                        (default 1000), and within the scrape's time-out\n"
               "  --hosts FILE          the devices of a host table file (.hst), read again\n"
               "                        when it changes\n"
               "  --target ADDRESS      discover devices at an address, a broadcast address\n"
               "                        or a CIDR range of at most /16; may be repeated\n"
               "  --discovery-interval S\n"
               "                        seconds between discoveries (default 300)\n"
               "  --trap-port PORT      count the traps received at this UDP port by device\n"
               "                        and kind (162 needs the capability to bind low\n"
               "                        ports; it is dropped once the port is bound)\n"
               "  --web-config FILE     TLS and basic authentication, in the file format of\n"
               "                        Prometheus's exporters (tls_server_config,\n"
               "                        basic_auth_users with bcrypt hashes)\n"
               "  --help                print this text and exit\n"
               "  --version             print the version and exit\n"
               "\n"
               "Exit status:\n"
               "  0   stopped by SIGINT or SIGTERM (or answered --help, --version)\n"
               "  1   could not start: a port in use, a file that cannot be read\n"
               "  2   bad arguments\n"
               "\n"
               "Examples:\n"
               "  $ vantorel-exporter --hosts site.hst\n"
               "  $ vantorel-exporter --port 16100 --target 127.0.1.0/24 --trap-port 16200\n"
               "  $ curl 'http://127.0.0.1:9797/probe?target=127.0.1.1:16100'\n");
}
