/*
 * Builds the simulated MIB of one device from its TDeviceIdentity. SeedDeviceMib clears the MIB
 * and runs TSeeder's stages in a fixed order; product types 2 and 4 stop after the standard
 * objects. Small factories make each TSimVariable: type, value, whether it is writable, and
 * Min/Max bounds, which are a value range for integers and a length range for octet strings. Most
 * objects sit under a per-type device tree (DeviceTree plus a suffix), and values such as counter
 * offsets, channel and MACs are derived from the device number and MAC, so devices differ.
 */
#include "devsim/device_catalog.h"

#include "core/common/ipv4.h"
#include "core/snmp/snmp_message.h"

#include <QStringList>

namespace {

TSimVariable Int(int64_t value) {
    TSimVariable v;
    v.Type = snmpInteger;
    v.Integer = value;
    return v;
}

// Min and Max bound the integer value a write may set.
TSimVariable RwInt(int64_t value, int64_t min, int64_t max) {
    TSimVariable v = Int(value);
    v.Writable = true;
    v.Min = min;
    v.Max = max;
    return v;
}

TSimVariable Octets(const QByteArray& bytes) {
    TSimVariable v;
    v.Type = snmpOctetString;
    v.Bytes = bytes;
    return v;
}

// For octet strings, Min and Max are the allowed byte lengths.
TSimVariable RwOctets(const QByteArray& bytes, int64_t minLength, int64_t maxLength) {
    TSimVariable v = Octets(bytes);
    v.Writable = true;
    v.Min = minLength;
    v.Max = maxLength;
    return v;
}

// Stored as Latin-1 bytes, so characters outside Latin-1 do not survive.
TSimVariable Text(const QString& text) {
    return Octets(text.toLatin1());
}
TSimVariable RwText(const QString& text, int maxLength) {
    return RwOctets(text.toLatin1(), 0, maxLength);
}

// Bytes are most significant first: 0x7F000001 becomes 7F 00 00 01.
TSimVariable RwIp(uint32_t address) {
    TSimVariable v;
    v.Type = snmpIpAddress;
    v.Bytes = QByteArray(4, '\0');
    for (int i = 0; i < 4; ++i)
        v.Bytes[i] = static_cast<char>((address >> (24 - 8 * i)) & 0xFF);
    v.Writable = true;
    return v;
}

// Starts at `offset` and grows by `rate`; the traffic kind says what the growth counts.
TSimVariable Counter(uint32_t offset, uint32_t rate, TSimTraffic traffic) {
    TSimVariable v;
    v.Type = snmpCounter;
    v.Integer = offset;
    v.Rate = rate;
    v.Dynamic = TSimDynamic::Counter;
    v.Traffic = traffic;
    return v;
}

QByteArray Mac(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f) {
    const char bytes[6] = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                           static_cast<char>(d), static_cast<char>(e), static_cast<char>(f)};
    return QByteArray(bytes, 6);
}

// A station or client MAC derived from the device's own, so that fleets stay distinct.
QByteArray PeerMac(const QByteArray& own, uint8_t tag, uint8_t n) {
    // Keeps bytes 2 to 4 of the device's MAC, puts 0x0A and the tag in front and XORs the last
    // byte with `n`.
    QByteArray mac = own;
    mac[0] = static_cast<char>(0x0A);
    mac[1] = static_cast<char>(tag);
    // Own MAC 02:56:54:0A:00:05 with tag 0x20 and n 1 gives 0A:20:54:0A:00:04.
    mac[5] = static_cast<char>(static_cast<uint8_t>(mac[5]) ^ n);
    return mac;
}

QString ModelName(uint8_t type) {
    switch (type) {
    case 1:
        return QStringLiteral("LX310/320");
    case 2:
        return QStringLiteral("Router");
    case 3:
        return QStringLiteral("WEB");
    case 4:
        return QStringLiteral("KMV");
    case 5:
        return QStringLiteral("Bridge");
    case 6:
        return QStringLiteral("LX4810");
    default:
        return QStringLiteral("Unknown");
    }
}

// Types 1 and 6 share one description; types without a case are called "device".
QString KindText(uint8_t type) {
    switch (type) {
    case 1:
    case 6:
        return QStringLiteral("wireless access point");
    case 3:
        return QStringLiteral("wireless Ethernet client bridge");
    case 5:
        return QStringLiteral("wireless bridge");
    case 2:
        return QStringLiteral("router");
    default:
        return QStringLiteral("device");
    }
}

// Holds references to the MIB and the identity, so it must not outlive them; SeedDeviceMib keeps
// it local. The device tree is computed once from the product type.
class TSeeder {
public:
    TSeeder(TDeviceMib& mib, const TDeviceIdentity& id)
        : m_mib(mib), m_id(id), m_tree(DeviceTree(id.ProductType)) {}

    // The OID text must parse, because the parsed result is dereferenced without a check.
    void Full(const QString& oid, const TSimVariable& v) { m_mib.Add(*ParseSimOid(oid), v); }
    void Dev(const QString& suffix, const TSimVariable& v) {
        m_mib.Add(SimOidJoin(m_tree, suffix), v);
    }
    TSimOid DevOid(const QString& suffix) const { return SimOidJoin(m_tree, suffix); }

    void Standard();
    void Common();
    void Tables();
    void Wireless();
    void TypeSpecific();

private:
    bool Has(uint32_t bit) const { return (m_id.Features & bit) != 0; }
    // Product types 1 and 6 count as access points throughout the seeding.
    bool IsAp() const { return m_id.ProductType == 1 || m_id.ProductType == 6; }

    TDeviceMib& m_mib;
    const TDeviceIdentity& m_id;
    TSimOid m_tree;
};

void TSeeder::Standard() {
    const uint8_t type = m_id.ProductType;
    Full("1.3.6.1.2.1.1.1.0",
         Text(QStringLiteral("%1 %2, firmware 2.4.1").arg(ModelName(type), KindText(type))));
    TSimVariable objectId;
    objectId.Type = snmpObjectId;
    objectId.ObjectId = SimOidText(DeviceTree(type));
    Full("1.3.6.1.2.1.1.2.0", objectId);
    TSimVariable upTime;
    upTime.Type = snmpTimeTicks;
    upTime.Dynamic = TSimDynamic::UpTime;
    Full("1.3.6.1.2.1.1.3.0", upTime);
    Full("1.3.6.1.2.1.1.4.0", RwText(QStringLiteral("admin@example.net"), 255));
    Full("1.3.6.1.2.1.1.5.0", RwText(m_id.Name, 255));
    Full("1.3.6.1.2.1.1.6.0", RwText(QStringLiteral("Training lab"), 255));
    Full("1.3.6.1.2.1.1.7.0", Int(2));

    // Interface 1 is the radio, 2 the Ethernet port: the station's monitor shows row 2 as
    // "Ethernet" and the radio's own counters under "Wireless". Their counters grow while the
    // device runs; the radio carries twice the Ethernet port's traffic.
    struct TPort {
        uint32_t IfIndex;
        const char* Name;
        int IfType; // 71 ieee80211, 6 ethernetCsmacd
        int64_t Speed;
        uint32_t RateFactor;
    };
    const TPort ports[] = {{1, "wlan0", 71, 11000000, 2}, {2, "eth0", 6, 10000000, 1}};
    Full("1.3.6.1.2.1.2.1.0", Int(2));
    for (const TPort& port : ports) {
        const QString entry =
            QStringLiteral("1.3.6.1.2.1.2.2.1.%1.") + QString::number(port.IfIndex);
        // Number 3 on interface 1 gives 3*7919+104729 = 128486, so its first counter starts at
        // 128486 % 100000 = 28486. The arithmetic is unsigned and wraps.
        const uint32_t seed = m_id.Number * 7919u + port.IfIndex * 104729u;
        Full(entry.arg(1), Int(port.IfIndex));
        Full(entry.arg(2), Text(QString::fromLatin1(port.Name)));
        Full(entry.arg(3), Int(port.IfType));
        Full(entry.arg(4), Int(1500));
        TSimVariable speed;
        speed.Type = snmpGauge;
        speed.Integer = port.Speed;
        Full(entry.arg(5), speed);
        Full(entry.arg(6), Octets(m_id.Mac));
        Full(entry.arg(7), RwInt(1, 1, 3));
        Full(entry.arg(8), Int(1));
        const uint32_t rates[10] = {52000, 180, 12, 1, 2, 61000, 210, 25, 1, 3};
        const int columns[10] = {10, 11, 12, 13, 14, 16, 17, 18, 19, 20};
        // Octets, unicast packets, then multicast, discards and errors; in, then out.
        const TSimTraffic kinds[5] = {TSimTraffic::Bytes, TSimTraffic::Packets, TSimTraffic::Other,
                                      TSimTraffic::Other, TSimTraffic::Other};
        // Index i pairs rates[i] with columns[i]; kinds repeats every five, so in and out counters
        // get the same kinds. The radio's rates are doubled, so its first counter grows by 104000.
        for (int i = 0; i < 10; ++i)
            Full(entry.arg(columns[i]),
                 Counter(seed * (i + 1) % 100000, rates[i] * port.RateFactor, kinds[i % 5]));
    }
    Full("1.3.6.1.2.1.17.1.1.0", Octets(m_id.Mac));

    Full("1.3.6.1.4.1.6923.100.1.0", Text(ModelName(type)));
    // Old models lack the type object.
    if (!m_id.OldModel)
        Full("1.3.6.1.4.1.6923.100.2.0", Int(type));

    Dev("1.6.0", RwText(m_id.Name, 32));
    // Packs the low 16 feature bits into bits 16 to 31 and the model code into bits 8 to 15.
    // Features 0x000F with code 0x11 give 0x000F1100.
    Dev("1.17.0", Int(static_cast<int64_t>((m_id.Features & 0xFFFF) << 16 |
                                           static_cast<uint32_t>(m_id.ModelCode) << 8)));
}

void TSeeder::Common() {
    Dev("1.1.0", RwInt(0, 0, 1));
    Dev("1.2.0", RwIp(m_id.Address));
    Dev("1.3.0", RwIp(0xFF000000u));
    Dev("1.4.0", RwIp(0x7F000001u));
    Dev("1.5.0", RwText(QString(), 128));
    Dev("1.7.0", RwInt(0, 0, 1));
    if (Has(featDhcp))
        Dev("1.11.0", RwInt(0, 0, 1));
    Dev("1.18.0", RwInt(0, 0, 1));
    Dev("1.19.0", RwInt(10, 3, 255)); // TFTP time-out in seconds
    Dev("2.2.0", Text(QStringLiteral("2.4.1")));
    // Product type 5 gives "B5".
    Dev("2.3.0", Text(QStringLiteral("B%1").arg(m_id.ProductType)));

    // Filters: 1 filters the protocol, 2 lets it pass; IP and IPX are filtered by default.
    const char* filters[6] = {"3.1.0", "3.2.0", "3.3.0", "3.4.0", "3.5.0", "3.12.0"};
    for (int i = 0; i < 6; ++i)
        Dev(QString::fromLatin1(filters[i]), RwInt(i < 2 ? 1 : 2, 1, 2));
}

void TSeeder::Tables() {
    // A trap receiver text that does not parse gives address 0.
    const uint32_t receiver = ParseIpv4(m_id.TrapReceiver).value_or(0);
    // Trap servers and SNMP access: four fixed rows each.
    for (uint32_t row = 1; row <= 4; ++row) {
        // Only row 1 holds a preset receiver and access entry; rows 2 to 4 start at address 0, an
        // empty community and value 3.
        Dev(QStringLiteral("1.9.1.2.%1").arg(row), RwIp(row == 1 ? receiver : 0));
        Dev(QStringLiteral("1.9.1.3.%1").arg(row), RwInt(0, 0, 1));
        Dev(QStringLiteral("1.10.1.2.%1").arg(row), RwIp(row == 1 ? 0x7F000001u : 0));
        Dev(QStringLiteral("1.10.1.3.%1").arg(row),
            RwText(row == 1 ? QStringLiteral("public") : QString(), 32));
        Dev(QStringLiteral("1.10.1.4.%1").arg(row), RwInt(row == 1 ? 2 : 3, 1, 3));
    }

    // The count and table must be registered before SeedMacAccessList, which looks both up and
    // fails without them.
    if (IsAp() && Has(featMacAccess)) {
        Dev("1.12.0", RwInt(0, 0, 2));
        // How many entries of the list are valid; entries after it stay on the device.
        Dev("1.14.0", RwInt(0, 0, kMaxMacAccessRows));
        TSimTable macs;
        macs.Entry = DevOid(QStringLiteral("1.15.1"));
        // Column 2 takes exactly 6 bytes, column 3 any 32-bit integer, column 4 up to 32 bytes of
        // text.
        macs.Columns = {{2, RwOctets(QByteArray(6, '\0'), 6, 6)},
                        {3, RwInt(0, INT32_MIN, INT32_MAX)},
                        {4, RwText(QString(), 32)}};
        macs.MaxRows = kMaxMacAccessRows;
        macs.CountOid = DevOid(QStringLiteral("1.14.0"));
        m_mib.AddTable(macs, 0);
        // Replaces the count of 0 set above with two seeded entries.
        SeedMacAccessList(m_mib, m_id, 2);
    }

    // Associated stations (AP), or the peers a client bridge sees.
    const bool roles = !IsAp() || Has(featAging);
    const uint32_t stations = IsAp() ? 3 : 1;
    for (uint32_t row = 1; row <= stations; ++row) {
        Dev(QStringLiteral("2.4.1.2.%1").arg(row),
            Octets(PeerMac(m_id.Mac, 0x20, static_cast<uint8_t>(row))));
        if (roles) {
            const int role = IsAp() ? static_cast<int>(row) : 4;
            Dev(QStringLiteral("2.4.1.3.%1").arg(row), Int(role));
            Dev(QStringLiteral("2.4.1.4.%1").arg(row), Int(300 - 20 * static_cast<int>(row)));
        }
    }

    // WEP keys: 5 bytes (40-bit) or 13 bytes (128-bit); empty clears a key.
    for (uint32_t key = 1; key <= 4; ++key) {
        // Starts as five zero bytes; writes of 0 to 16 bytes are accepted.
        TSimVariable v = RwOctets(QByteArray(5, '\0'), 0, 16);
        Dev(QStringLiteral("4.1.12.1.2.%1").arg(key), v);
    }
}

void TSeeder::Wireless() {
    // Cycles through channels 1 to 11: number 1 and number 12 both get channel 1.
    const int channel = 1 + (m_id.Number - 1) % 11;
    Dev("4.1.1.16.0", Int(0x7FF)); // channels 1..11
    Dev("4.1.1.17.0", RwText(QStringLiteral("vantorel"), 32));
    Dev("4.1.1.20.0", RwInt(channel, IsAp() ? 0 : 1, 14)); // an AP takes 0, "Auto"
    Dev("4.1.1.21.0", RwInt(15, 1, 15));
    // The old WEP method; on newer models the authentication, which the encryption page of an
    // access point always writes as 3.
    Dev("4.1.2.2.0", RwInt(IsAp() && Has(featNewWep) ? 3 : 1, 0, 255));
    if (Has(featNewWep))
        Dev("4.1.3.1.0", RwInt(1, 1, 3));
    Dev("4.1.3.2.0", RwInt(0, 0, 3));
    if (IsAp())
        Dev("4.1.3.7.0", RwInt(0, 0, 3));
    Dev("4.1.5.3.0", RwInt(2347, 0, 2347));
    Dev("4.1.5.12.0", RwInt(2346, 256, 2346));
    Dev("4.1.5.18.0", RwInt(15, 0, 255));
    TSimVariable basicRates = RwOctets(QByteArray("\x0f\x00\x00\x00", 4), 4, 4);
    basicRates.AcceptsInteger = true;
    Dev("4.1.5.20.0", basicRates);

    const uint32_t rates[14] = {180, 12, 190, 52000, 3100, 1, 2, 210, 25, 240, 61000, 2900, 1, 0};
    // Tx unicast, multicast, MPDU, unicast bytes, multicast bytes, retries, discards; then Rx
    // unicast, multicast, MPDU, unicast bytes, multicast bytes, CRC errors, WEP failures.
    const TSimTraffic P = TSimTraffic::Packets, B = TSimTraffic::Bytes, O = TSimTraffic::Other;
    const TSimTraffic kinds[14] = {P, O, P, B, O, O, O, P, O, P, B, O, O, O};
    // Offsets grow with the device number and counter: number 2, counter 4 starts at 2*31*4 = 248.
    for (int i = 0; i < 14; ++i)
        Dev(QStringLiteral("4.1.6.%1.0").arg(i + 1),
            Counter(static_cast<uint32_t>(m_id.Number * 31 * (i + 1)), rates[i], kinds[i]));

    // Current radio state; a client bridge reports the access point it is associated with,
    // and its link quality and signal strength move while it runs.
    const bool web = m_id.ProductType == 3;
    // Ranges over 60 to 99 for non-negative numbers; only type 3 makes it change at run time.
    TSimVariable quality = Int(60 + m_id.Number % 40);
    if (web)
        quality.Dynamic = TSimDynamic::CommQuality;
    Dev("4.1.10.4.0", quality);
    Dev("4.1.10.5.0", Int(channel));
    // An access point reports its own MAC; other types report a derived peer MAC with tag 0x30.
    Dev("4.1.10.6.0", Octets(IsAp() ? m_id.Mac : PeerMac(m_id.Mac, 0x30, 1)));
    Dev("4.1.10.7.0", Text(QStringLiteral("vantorel")));
    Dev("4.1.10.9.0", Int(web ? 3 : 1)); // 3: associated
    // Domain list: count 1 (two codes), US and Canada.
    Dev("4.1.11.20.0", Octets(QByteArray("\x01\x00\x10\x20\x00\x00\x00\x00", 8)));
    if (IsAp() && Has(featAging))
        Dev("4.2.18.0", RwInt(600, 0, 65535));
}

// Type 3 gets a client table of up to 64 rows whose row 1 holds a derived MAC. Type 5 gets objects
// under a fixed enterprise path rather than the device tree.
void TSeeder::TypeSpecific() {
    if (m_id.ProductType == 3) {
        Dev("4.1.1.18.0", RwInt(1, 0, 1));
        Dev("5.1.0", RwInt(1, 0, 1));
        Dev("5.2.0", RwInt(0, 0, 65535));
        Dev("5.5.0", RwInt(1, 0, 1));
        TSimTable clients;
        clients.Entry = DevOid(QStringLiteral("5.4.1"));
        clients.Columns = {{2, RwOctets(QByteArray(6, '\0'), 6, 6)}};
        clients.MaxRows = 64;
        const size_t table = m_mib.AddTable(clients, 1);
        m_mib.Row(table, 2, 1)->Bytes = PeerMac(m_id.Mac, 0x40, 1);
    }
    if (m_id.ProductType == 5) {
        Full("1.3.6.1.4.1.6923.5.8.1", RwInt(0, 0, 3));
        Full("1.3.6.1.4.1.6923.5.8.2", RwOctets(PeerMac(m_id.Mac, 0x50, 1), 6, 6));
        Full("1.3.6.1.4.1.6923.5.8.3", RwInt(1, 0, 1)); // as the station always writes it
        QByteArray six;
        for (uint8_t i = 1; i <= 6; ++i)
            six += i == 1 ? PeerMac(m_id.Mac, 0x50, 1) : QByteArray(6, '\0');
        Full("1.3.6.1.4.1.6923.5.8.5", RwOctets(six, 36, 36));
        Dev("8.4", RwInt(0, 0, 1));
    }
}

} // namespace

QString TDeviceIdentity::AddressText() const {
    return FormatIpv4(Address);
}

// Product types 2, 4 and any type without a case get no features.
uint32_t DefaultFeatures(uint8_t productType) {
    switch (productType) {
    case 1:
    case 6:
        return featMacAccess | featDhcp | featAging | featNewWep;
    case 3:
    case 5:
        return featDhcp | featAging | featNewWep;
    default:
        return 0;
    }
}

// Product type 6 gives 0x16.
uint8_t DefaultModelCode(uint8_t productType) {
    return static_cast<uint8_t>(0x10 + productType);
}

TSimOid DeviceTree(uint8_t productType) {
    return {1, 3, 6, 1, 4, 1, 6923, productType};
}

// Uses the address's low three bytes: 0x0A000105 gives 02:56:54:00:01:05.
QByteArray DeviceMac(uint32_t address) {
    return Mac(0x02, 0x56, 0x54, static_cast<uint8_t>(address >> 16),
               static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address));
}

// Types above 6, and type 0, use "Device". Type 1 with number 5 gives "AP-0005"; numbers over four
// digits keep all their digits.
QString DeviceName(uint8_t productType, int number) {
    static const char* kinds[7] = {"Device", "AP", "Router", "WEB", "KMV", "Bridge", "AP4810"};
    const char* kind = productType <= 6 ? kinds[productType] : kinds[0];
    return QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(number, 4, 10, QLatin1Char('0'));
}

// Returns an error text, or an empty string on success. The rows are cleared first, so each call
// replaces the whole list. Entry MACs are 0A:10, the device MAC's byte 2 and byte 5, then the row
// number in two bytes: row 2 of a MAC ending in 05 gives 0A:10:54:05:00:02.
QString SeedMacAccessList(TDeviceMib& mib, const TDeviceIdentity& id, uint32_t entries) {
    const TSimOid tree = DeviceTree(id.ProductType);
    const std::optional<size_t> table = mib.FindTable(SimOidJoin(tree, QStringLiteral("1.15.1")));
    TSimVariable* count = mib.Find(SimOidJoin(tree, QStringLiteral("1.14.0")));
    if (!table || !count)
        return QStringLiteral("the device has no MAC access list");
    if (entries > mib.MaxRows(*table))
        return QStringLiteral("a MAC access list holds at most %1 entries")
            .arg(mib.MaxRows(*table));
    mib.ClearRows(*table);
    for (uint32_t row = 1; row <= entries; ++row) {
        mib.AddRow(*table, row);
        QByteArray mac = PeerMac(id.Mac, 0x10, 0);
        mac[3] = static_cast<char>(static_cast<uint8_t>(id.Mac[5]));
        mac[4] = static_cast<char>(row >> 8);
        mac[5] = static_cast<char>(row & 0xFF);
        mib.Row(*table, 2, row)->Bytes = mac;
        mib.Row(*table, 4, row)->Bytes = QStringLiteral("station %1").arg(row).toLatin1();
    }
    // The count is set only after every row exists; the early returns leave it unchanged.
    count->Integer = entries;
    return {};
}

void SeedDeviceMib(TDeviceMib& mib, const TDeviceIdentity& id) {
    mib.Clear();
    TSeeder seeder(mib, id);
    seeder.Standard();
    // Product types 2 and 4 carry only the standard objects.
    if (id.ProductType == 2 || id.ProductType == 4)
        return;
    seeder.Common();
    seeder.Tables();
    seeder.Wireless();
    seeder.TypeSpecific();
}
