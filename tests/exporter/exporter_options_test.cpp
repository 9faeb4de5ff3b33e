// vantorel-exporter's command line.

#include "exporter/exporter_options.h"

#include <gtest/gtest.h>

namespace {

// Splits one line on spaces and drops empty pieces, so a test can write its arguments as a single
// string. Quoting is not honoured, so no argument here may contain a space.
QStringList Words(const char* line) {
    return QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts);
}

TEST(ExporterOptions, DefaultsAndEveryOption) {
    TExporterOptions defaults;
    // ParseExporterOptions reports failure as a message text, so an empty result means the
    // arguments were accepted.
    ASSERT_TRUE(ParseExporterOptions({}, defaults).isEmpty());
    // ListenText joins address and port as ADDRESS:PORT, which gives loopback at port 9797 for the
    // defaults.
    EXPECT_EQ(ListenText(defaults.ListenAddress, defaults.ListenPort).toStdString(),
              "127.0.0.1:9797");
    EXPECT_EQ(defaults.AgentPort, 161);
    EXPECT_EQ(defaults.Community, "public");
    EXPECT_EQ(defaults.TimeoutMs, 1000);
    EXPECT_EQ(defaults.DiscoveryIntervalSeconds, 300);
    EXPECT_FALSE(defaults.TrapPort.has_value());

    TExporterOptions o;
    ASSERT_EQ(ParseExporterOptions(
                  Words("--listen :0 --port 16100 --community=private --timeout 500 --hosts "
                        "site.hst --target 127.0.1.0/30 --target 127.0.1.2 --discovery-interval "
                        "60 --trap-port 16200 --web-config web.yml"),
                  o)
                  .toStdString(),
              "");
    // ":0" leaves the address part empty, which parses to 0. Port 0 asks the system for any free
    // port.
    EXPECT_EQ(o.ListenAddress, 0u);
    EXPECT_EQ(o.ListenPort, 0);
    EXPECT_EQ(o.AgentPort, 16100);
    EXPECT_EQ(o.Community, "private");
    // 500 is below the floor, so it is raised to 1000 rather than refused.
    EXPECT_EQ(o.TimeoutMs, 1000); // kept within 1000..30000, as the request manager keeps it
    EXPECT_EQ(o.HostsFile.toStdString(), "site.hst");
    // A /30 has two hosts; the repeated address counts once.
    EXPECT_EQ(o.DiscoveryAddresses, (std::vector<quint32>{0x7F000101, 0x7F000102}));
    // Both --target arguments are kept as written, even though their addresses overlap and
    // DiscoveryAddresses merged them.
    EXPECT_EQ(o.Targets.size(), 2);
    EXPECT_EQ(o.DiscoveryIntervalSeconds, 60);
    EXPECT_EQ(o.TrapPort, 16200);
    EXPECT_EQ(o.WebConfig.toStdString(), "web.yml");
}

// Each case pairs a command line with the start of the message it must produce. Only the prefix is
// compared, so the --target cases match whatever detail follows the colon.
TEST(ExporterOptions, RefusesWhatItCannotUse) {
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {
        {"--listen 127.0.0.1", "--listen wants ADDRESS:PORT"},
        {"--listen host:80", "--listen wants ADDRESS:PORT"},
        {"--listen 127.0.0.1:70000", "--listen wants ADDRESS:PORT"},
        {"--port 0", "--port wants a number from 1 to 65535"},
        {"--timeout soon", "--timeout wants milliseconds"},
        {"--target 10.0.0.0/8", "--target 10.0.0.0/8:"},
        {"--target nowhere", "--target nowhere:"},
        {"--discovery-interval 0", "--discovery-interval wants seconds"},
        {"--trap-port 99999", "--trap-port wants a number"},
        {"--hosts", "option --hosts needs a value"},
        {"--verbose", "unknown option \"--verbose\""},
        {"probe", "unexpected argument \"probe\""},
    };
    for (const auto& c : cases) {
        TExporterOptions o;
        const QString error = ParseExporterOptions(Words(c.line), o);
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.reason)))
            << c.line << ": " << error.toStdString();
    }
}

// Checks the section headings and key option lines, and that no line is longer than 79 characters.
TEST(ExporterOptions, HelpHasTheLayoutOfTheManualPage) {
    const QString help = ExporterUsage();
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: vantorel-exporter [OPTION]...\n")));
    for (const char* part : {"\nOptions:\n", "\nModules:\n", "\nEndpoints:\n", "\nExit status:\n",
                             "\nExamples:\n", "--listen ADDRESS:PORT", "--web-config FILE",
                             "--discovery-interval S", "--trap-port PORT"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(part))) << part;
    for (const QString& line : help.split(u'\n'))
        EXPECT_LE(line.size(), 79) << line.toStdString();
    EXPECT_TRUE(ExporterVersion().startsWith(
        QStringLiteral("vantorel-exporter (Vantorel Manager System) ")));
}

} // namespace
