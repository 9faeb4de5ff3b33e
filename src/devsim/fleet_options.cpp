#include "devsim/fleet_options.h"

#include "core/common/error.h"
#include "core/common/ipv4.h"

#include <QFile>
#include <QTextStream>

namespace {

// Cap on one group's count in ParseFleet and on the fleet's total, which ParseFleetOptions checks
// after the default groups are filled in.
constexpr int kMaxDevices = 20000;

// Trims the text, then reads "$1B0" or "0x1b0" as hex and anything else as decimal. Returns true
// only when the whole remainder converts and lies within lo..hi inclusive. For example, "$20"
// gives 32, while "0x" fails because its empty remainder does not convert. value is written even
// on failure, so callers must check the result.
bool ParseNumber(const QString& text, qint64 lo, qint64 hi, qint64& value) {
    QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith(u'$'))
        value = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toLongLong(&ok, 16);
    else
        value = t.toLongLong(&ok, 10);
    return ok && value >= lo && value <= hi;
}

bool IsLoopback(uint32_t address) {
    return (address >> 24) == 127 && address != 0x7F000000 && address != 0x7FFFFFFF;
}

// Appends one group per comma-separated item and returns an empty text, or the error for the first
// bad item. Groups parsed before that item stay in groups. Empty items, as in "1:3,,5:2", are
// skipped.
QString ParseFleet(const QString& text, std::vector<TFleetGroup>& groups) {
    for (const QString& item : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = item.trimmed().split(u':');
        qint64 type = 0, count = 0;
        // Needs 2 to 4 colon fields: TYPE 1..6, COUNT 1..kMaxDevices, then at most two optional
        // fields. A group therefore cannot carry old, bits and model all at once.
        if (parts.size() < 2 || parts.size() > 4 || !ParseNumber(parts[0], 1, 6, type) ||
            !ParseNumber(parts[1], 1, kMaxDevices, count))
            return QStringLiteral("invalid fleet group \"%1\" (TYPE:COUNT, type 1..6)").arg(item);
        // Starts with no old flag and -1 for both features and model code, which means the product
        // type's defaults apply.
        TFleetGroup group{static_cast<uint8_t>(type), static_cast<int>(count), false, -1, -1};
        // Further fields, in any order: "old" (type 1 only), the group's feature bits and its
        // model code ("model=0x21").
        for (qsizetype i = 2; i < parts.size(); ++i) {
            qint64 bits = 0;
            // A field starting with "model=" is never tried as feature bits, so a bad code such as
            // "model=300" is an error rather than being read as bits.
            const bool model = parts[i].startsWith(QLatin1String("model="));
            // Each optional kind is accepted once, guarded by OldModel and the -1 markers; a
            // second "old" or a second bits field falls through to the error. "old" on any type
            // but 1 is also an error. For example, "1:2:0x30:model=0x21" gives Features 48 and
            // ModelCode 33.
            if (parts[i] == QLatin1String("old") && type == 1 && !group.OldModel)
                group.OldModel = true;
            else if (model && group.ModelCode < 0 && ParseNumber(parts[i].mid(6), 0, 255, bits))
                group.ModelCode = static_cast<int>(bits);
            else if (!model && group.Features < 0 && ParseNumber(parts[i], 0, 0xFFFF, bits))
                group.Features = bits;
            else
                return QStringLiteral("invalid fleet group \"%1\" (TYPE:COUNT[:BITS][:old]"
                                      "[:model=CODE], old only for type 1, CODE 0..255)")
                    .arg(item);
        }
        // Pushed only after every field of the item has passed.
        groups.push_back(group);
    }
    return {};
}

// Each line "name value" becomes "--name" plus the trimmed rest as a single argument, so a value
// may contain spaces. For example, "fleet 1:3,5:2" gives "--fleet" and "1:3,5:2". Only lines that
// start with # are comments; a # after text stays part of the value.
QString ReadFleetFile(const QString& path, QStringList& arguments) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("cannot read fleet file \"%1\"").arg(path);
    QTextStream in(&file);
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Counts every physical line, including blank and comment lines, so the error text points
        // at the real line in the file.
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype space = line.indexOf(u' ');
        const QString name = space < 0 ? line : line.left(space);
        // Refused because parsed files append to the argument list, so a file naming itself would
        // keep adding its lines without end.
        if (name == QLatin1String("fleet-file"))
            return QStringLiteral("%1:%2: fleet files do not nest").arg(path).arg(lineNumber);
        arguments << QStringLiteral("--") + name;
        if (space >= 0)
            arguments << line.mid(space + 1).trimmed();
    }
    return {};
}

} // namespace

// Sum of all group counts; ParseFleetOptions compares it with kMaxDevices after filling in the
// default groups.
int TFleetOptions::DeviceCount() const {
    int n = 0;
    for (const TFleetGroup& g : Groups)
        n += g.Count;
    return n;
}

// Works on a copy of the arguments because --fleet-file appends to it. Parsing stops at the first
// error. Options not given keep o's prior values, and a later occurrence of an option overwrites
// an earlier one, except --fleet, whose groups accumulate.
QString ParseFleetOptions(const QStringList& input, TFleetOptions& o) {
    QStringList args = input;
    // The first --fleet discards whatever groups o held; later ones add to them. So "--fleet 1:3
    // --fleet 5:2" yields two groups.
    bool fleetGiven = false;
    // Collected as raw text and converted only once after the loop, so the mask and swaps are
    // checked together whatever their order.
    QString headerTexts[2]; // mask, swaps
    for (int i = 0; i < args.size(); ++i) {
        const QString name = args[i];
        // --help and --version end parsing at once and skip every later check. An error in an
        // earlier option still wins, because the loop returns on it first.
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            o.Help = true;
            return {};
        }
        if (name == QLatin1String("--version")) {
            o.Version = true;
            return {};
        }
        // Every other option takes exactly the next argument as its value, even one starting with
        // "--". For example, "--community --fleet" sets the community to "--fleet".
        if (i + 1 >= args.size())
            return QStringLiteral("%1 needs a value (see --help)").arg(name);
        const QString value = args[++i];
        qint64 n = 0;
        if (name == QLatin1String("--base")) {
            const std::optional<uint32_t> base = ParseIpv4(value);
            if (!base || !IsLoopback(*base))
                return QStringLiteral("--base must be a loopback address (127.x.y.z)");
            o.Base = *base;
        } else if (name == QLatin1String("--port")) {
            // 0 is accepted here; per the usage text it makes the fleet pick a free port.
            if (!ParseNumber(value, 0, 65535, n))
                return QStringLiteral("invalid --port \"%1\"").arg(value);
            o.Port = static_cast<uint16_t>(n);
        } else if (name == QLatin1String("--fleet")) {
            if (!fleetGiven)
                o.Groups.clear();
            fleetGiven = true;
            if (QString error = ParseFleet(value, o.Groups); !error.isEmpty())
                return error;
        } else if (name == QLatin1String("--community")) {
            if (value.isEmpty())
                return QStringLiteral("--community must not be empty");
            o.Community = value.toLatin1();
        } else if (name == QLatin1String("--write-community")) {
            if (value.isEmpty())
                return QStringLiteral("--write-community must not be empty");
            o.WriteCommunity = value.toLatin1();
        } else if (name == QLatin1String("--features")) {
            const QStringList parts = value.split(u':');
            qint64 type = 0, bits = 0;
            if (parts.size() != 2 || !ParseNumber(parts[0], 1, 6, type) ||
                !ParseNumber(parts[1], 0, 0xFFFF, bits))
                return QStringLiteral("invalid --features \"%1\" (TYPE:BITS, e.g. 1:0x1b0)")
                    .arg(value);
            // Keyed by product type; a repeated type overwrites its earlier bits.
            o.Features[static_cast<uint8_t>(type)] = static_cast<uint32_t>(bits);
        } else if (name == QLatin1String("--trap-to")) {
            const QStringList parts = value.split(u':');
            // A value with no colon or more than one yields no address, and fails the same check
            // as a non-loopback one.
            const std::optional<uint32_t> to =
                parts.size() == 2 ? ParseIpv4(parts[0]) : std::optional<uint32_t>();
            // The receiver port must be 1..65535, unlike --port, which also allows 0.
            if (!to || !IsLoopback(*to) || !ParseNumber(parts[1], 1, 65535, n))
                return QStringLiteral("--trap-to must be a loopback ADDRESS:PORT");
            o.TrapAddress = *to;
            o.TrapPort = static_cast<uint16_t>(n);
        } else if (name == QLatin1String("--trap-every")) {
            // 0 turns periodic traps off; the largest accepted interval is 86400 seconds.
            if (!ParseNumber(value, 0, 86400, n))
                return QStringLiteral("invalid --trap-every \"%1\"").arg(value);
            o.TrapEverySeconds = static_cast<int>(n);
        } else if (name == QLatin1String("--reset-silence")) {
            if (!ParseNumber(value, 0, 600000, n))
                return QStringLiteral("invalid --reset-silence \"%1\"").arg(value);
            o.ResetSilenceMs = static_cast<int>(n);
        } else if (name == QLatin1String("--tftp-port")) {
            if (!ParseNumber(value, 0, 65535, n))
                return QStringLiteral("invalid --tftp-port \"%1\"").arg(value);
            o.TftpPort = static_cast<int>(n);
        } else if (name == QLatin1String("--tftp-blksize")) {
            // 0 means no option support; otherwise 8..65464 is accepted. For example, 4 and 65465
            // are rejected, while 0 and 8 pass.
            if (!ParseNumber(value, 0, 65464, n) || (n > 0 && n < 8))
                return QStringLiteral("invalid --tftp-blksize \"%1\" (0, or 8..65464)").arg(value);
            o.TftpBlockSizeLimit = static_cast<int>(n);
        } else if (name == QLatin1String("--header-mask") ||
                   name == QLatin1String("--header-swaps")) {
            // Index 1 holds the swaps and index 0 the mask; the last text given for each wins.
            headerTexts[name == QLatin1String("--header-swaps") ? 1 : 0] = value;
        } else if (name == QLatin1String("--fleet-file")) {
            QStringList more;
            if (QString error = ReadFleetFile(value, more); !error.isEmpty())
                return error;
            // Appended after every argument not yet read, so command-line options that follow
            // --fleet-file are parsed before the file's. The file's values then overwrite them.
            args.append(more);
        } else {
            return QStringLiteral("unknown option \"%1\" (see --help)").arg(name);
        }
    }
    // Used when no --fleet produced any group, including "--fleet ,". Gives three type-1, two
    // type-5, one type-3 and one type-6 device, seven in all.
    if (o.Groups.empty())
        o.Groups = {{1, 3, false, -1, -1},
                    {5, 2, false, -1, -1},
                    {3, 1, false, -1, -1},
                    {6, 1, false, -1, -1}};
    // Checked on the total, because several groups can pass the per-group limit yet exceed the cap
    // together.
    if (o.DeviceCount() > kMaxDevices)
        return QStringLiteral("at most %1 devices").arg(kMaxDevices);
    const uint64_t last = static_cast<uint64_t>(o.Base) + o.DeviceCount() - 1;
    if (last >= 0x7FFFFFFF)
        return QStringLiteral("the fleet does not fit into 127.0.0.0/8 from --base");
    // TrapAddress 0 means no receiver was given, so periodic traps would have nowhere to go.
    if (o.TrapEverySeconds > 0 && o.TrapAddress == 0)
        return QStringLiteral("--trap-every needs a receiver (--trap-to ADDR:PORT)");
    // Done after the loop, so the fallback follows a --community given anywhere in the arguments
    // or fleet file. --write-community itself cannot be set empty.
    if (o.WriteCommunity.isEmpty())
        o.WriteCommunity = o.Community;
    // Converts both collected texts into the key; an EConvertError becomes the returned error
    // text.
    try {
        o.HeaderKey = ParseFirmwareHeaderKey(headerTexts[0], headerTexts[1]);
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return {};
}

// The numbers in this text must be kept in step with the code: the 20000-device cap (kMaxDevices),
// the default fleet and the defaults in TFleetOptions.
QString FleetUsage() {
    // Laid out for help2man, which makes the manual page from it: "Usage:", headed
    // paragraphs, items with their text from column 24, lines of at most 79 columns.
    return QStringLiteral(
        "Usage: vantorel-devsim [OPTION]...\n"
        "  or:  vantorel-devsim --help | --version\n"
        "A fleet of simulated Vantorel wireless LAN devices (access points, bridges,\n"
        "client bridges), each a real SNMP v1 agent on its own loopback address, for\n"
        "trying, training and testing the station. It sends traffic to loopback\n"
        "addresses only.\n"
        "\n"
        "At start it prints one line per device,\n"
        "  device<TAB>ADDRESS<TAB>PORT<TAB>PRODUCTTYPE<TAB>NAME<TAB>MAC\n"
        "then, with --tftp-port, \"tftp<TAB>PORT\", then \"ready\". GetRequests to the\n"
        "loopback broadcast 127.255.255.255 at the port reach every device; each\n"
        "answers from its own address. One socket on every address serves the whole\n"
        "fleet (up to 20000 devices); requests to other addresses go unanswered.\n"
        "\n"
        "It reads commands on standard input, one per line, and answers each with \"ok\"\n"
        "or \"error TEXT\"; ADDR may also be \"all\" for silent, slow, lossy, normal,\n"
        "trap, set, traffic, drop, refuse, quality, macs and tftp. WEB devices (type 3)\n"
        "report port state 3 (associated) and a link quality and signal strength that\n"
        "move within 0..15. After \"AP Reset\" or a firmware upgrade a device's up-time\n"
        "and counters start again from zero. Interface 1 of the interface table (wlan0)\n"
        "is the radio, interface 2 (eth0) the Ethernet port. SIGINT and SIGTERM also\n"
        "stop it; at the end of standard input it keeps running.\n"
        "\n"
        "Commands on standard input:\n"
        "  silent ADDR           stop answering\n"
        "  slow ADDR MS          answer after MS milliseconds\n"
        "  lossy ADDR PERCENT    drop PERCENT of the requests\n"
        "  normal ADDR           answer normally again (and take back every refuse)\n"
        "  trap ADDR cold|warm|linkdown IF|linkup IF|specific N\n"
        "                        send a trap to the --trap-to receiver\n"
        "  get ADDR OID          \"ok VALUE\": the stored value (octet strings that are\n"
        "                        not printable as 0x followed by hex digits)\n"
        "  set ADDR OID TYPE VALUE\n"
        "                        set (or add) a variable whatever its access and\n"
        "                        limits; TYPE as snmpset: i INTEGER, u Gauge32,\n"
        "                        c Counter32, t TimeTicks, s STRING (the rest of the\n"
        "                        line), x hex octets, a IpAddress, o OBJECT IDENTIFIER.\n"
        "                        A counter grows on from VALUE; the up-time\n"
        "                        (1.3.6.1.2.1.1.3.0, t) moves the start of the device,\n"
        "                        its counters keep their values\n"
        "  traffic ADDR BYTES_PER_S\n"
        "                        unicast traffic from now on, in 1000-byte frames: byte\n"
        "                        counters grow by BYTES_PER_S, unicast frame and MPDU\n"
        "                        counters by BYTES_PER_S / 1000, the other counters\n"
        "                        stand still (0..1000000000)\n"
        "  drop ADDR OID         the variable answers noSuchName from now on (until the\n"
        "                        device loads its defaults)\n"
        "  refuse ADDR OID       SetRequests of the variable are answered badValue\n"
        "                        from now on; reads still answer\n"
        "  quality ADDR LINK [SIGNAL]\n"
        "                        the link quality (and signal strength, 15 unless\n"
        "                        given) the wireless state reports from now on, 0..15\n"
        "                        each; \"quality ADDR sweep\": moving again, as a WEB's\n"
        "                        does from the start\n"
        "  macs ADDR N           the access point's MAC access list holds N entries\n"
        "                        (0..1024) and its count is N; entries after a smaller\n"
        "                        count written later stay on the device\n"
        "  tftp ADDR FAULT       TFTP faults: drop-ack (the next ACK of a data block),\n"
        "                        no-final-ack (the last block is never acknowledged),\n"
        "                        error CODE [TEXT] (the next write request is refused),\n"
        "                        stray (the next transfer gets an ACK from another\n"
        "                        port), blksize N (largest granted; 0: no options),\n"
        "                        normal\n"
        "  firmware ADDR         \"ok version=V upgrades=N size=N sha1=H stray-errors=N\n"
        "                        refused=TEXT\": the firmware state\n"
        "  quit                  stop the simulator\n"
        "\n"
        "Exit status:\n"
        "  0   stopped by quit, SIGINT or SIGTERM (or answered --help, --version)\n"
        "  1   the fleet could not start (e.g. an address or port already in use)\n"
        "  2   bad arguments\n"
        "\n"
        "Options:\n"
        "  --base ADDR           first device address (default 127.0.1.1); the others\n"
        "                        count up\n"
        "  --port PORT           agent port of every device (default 161; 0 picks a\n"
        "                        free one)\n"
        "  --fleet GROUPS        TYPE:COUNT groups, e.g. 1:3,5:2,3:1,6:1 (the default).\n"
        "                        A group may add its feature bits (1:2:0x30), for\n"
        "                        type 1 \"old\": access points without the product-type\n"
        "                        variable (1:1:old), and its model code for firmware\n"
        "                        (1:2:model=0x21; default 0x10 + type). Types:\n"
        "                        1 LX310/320, 2 Router, 3 WEB, 4 KMV, 5 Bridge, 6 LX4810\n"
        "  --community C         read community (default public)\n"
        "  --write-community C   write community (default: the read community)\n"
        "  --features TYPE:BITS  feature bits of a type (unless its group gives them):\n"
        "                        $10 MAC access, $20 DHCP, $80 aging timer and station\n"
        "                        roles, $100 new WEP method (hex as 0x1b0 or $1B0).\n"
        "                        Defaults: $1B0 for types 1 and 6, $1A0 for 3 and 5.\n"
        "                        A device without a feature answers noSuchName for\n"
        "                        that feature's variables\n"
        "  --trap-to ADDR:PORT   trap receiver (loopback only)\n"
        "  --trap-every SEC      every SEC seconds each device sends a link trap\n"
        "  --reset-silence MS    how long a device is silent after \"AP Reset\" or a\n"
        "                        firmware upgrade (default 3000)\n"
        "  --tftp-port PORT      each device takes firmware images by TFTP on this port\n"
        "                        (0: one that is free on every address); without it,\n"
        "                        no TFTP\n"
        "  --tftp-blksize N      the largest blksize granted (default 1468); 0: no\n"
        "                        options\n"
        "  --header-mask M       firmware header mask (default 0x5A), as the station's\n"
        "                        setting \"Header Mask\"\n"
        "  --header-swaps S      firmware header byte exchanges (default\n"
        "                        0-13,1-6,2-9,3-15,4-11,5-8,7-12,10-14), as the\n"
        "                        station's setting \"Header Swaps\"\n"
        "  --fleet-file PATH     read options from a file, one \"name value\" per line\n"
        "                        (e.g. \"fleet 1:3,5:2\"); # starts a comment\n"
        "  -h, --help            print this text and exit\n"
        "  --version             print the version and exit\n"
        "\n"
        "Examples:\n"
        "  $ vantorel-devsim --port 16100 --fleet 1:3,5:2 --trap-to 127.0.0.1:16200\n"
        "  $ vantorel-devsim --base 127.0.2.1 --port 0 --fleet 1:1:old,6:2 </dev/null &\n"
        "  $ vantorel-devsim --port 16100 --tftp-port 16900 --fleet 1:2:model=0x21\n"
        "  $ printf 'silent 127.0.1.2\\nquit\\n' | vantorel-devsim --port 16100\n");
}

// VANTOREL_VERSION must expand to a string literal, since it is joined to the neighbouring
// literals at compile time.
QString FleetVersion() {
    return QStringLiteral("vantorel-devsim (Vantorel Manager System) " VANTOREL_VERSION "\n");
}
