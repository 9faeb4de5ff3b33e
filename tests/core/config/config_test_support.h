/*
 * Builds device descriptions and fake device answers so that configuration pages can be loaded and
 * inspected without a device. Host gives an online TDeviceInfo. Reads copies a page's read arrays
 * and fills each variable from a caller's map by name, falling back to DefaultValue. Load passes
 * that result straight to the page's ShowReadValues. Find and ValueText look up a variable by name
 * in an array a page built, so tests can compare texts instead of variants. TTestTrapPage is a
 * small table page that shows how a subclass converts between row texts and column variables.
 */
#pragma once
// Helpers of the configuration tests: hosts, and page loads from values given by name.

#include "core/config/cfg_page_model.h"
#include "core/config/cfg_table_page.h"
#include "core/hosts/device_info.h"
#include "core/snmp/mib_tables.h"

#include <QByteArray>
#include <QMap>
#include <QVariant>

namespace ConfigTest {

// Every host built here is online, and the name and address default to one fixed pair, so a test
// that needs only a product type and a feature mask can pass just those two.
inline TDeviceInfo Host(uint8_t type, int32_t features,
                        const QString& name = QStringLiteral("dev-1"),
                        const QString& address = QStringLiteral("127.0.0.1")) {
    TDeviceInfo host;
    host.Address = address;
    host.DeviceName = name;
    host.ProductType = type;
    host.Features = features;
    host.Status = hsOnline;
    return host;
}

// The union of four feature flags, for tests that want each of these features set on the host.
inline constexpr int32_t kAllFeatures = ftMacAccess | ftDhcpClient | ftAgingTimer | ftNewWep;

// A device's answer for a variable, by its name; a plausible value by type otherwise.
inline QVariant DefaultValue(const TMib& mib) {
    // Built once, on the first call. A name match wins over the type switch below, so a variable
    // named "Channel Number" yields "6" whatever its MibType is.
    static const QMap<QString, QVariant> byName = {
        {"IP Address", "10.0.0.5"},      {"Subnet Mask", "255.255.255.0"},
        {"Default Gateway", "10.0.0.1"}, {"DHCP Client", "0"},
        {"Channel List", "2047"},        {"Channel Number", "6"},
        {"Transmission Rate", "15"},     {"Secure SSID", "0"},
        {"Authentication", "1"},         {"Network Mode", "1"},
        {"Aging Timer", "600"},          {"Wep New Method", "2"},
        {"Wep Old Method", "2"},         {"Wep Key Id", "1"},
        {"Domain Name(SSID)", "lab"},
    };
    if (byName.contains(mib.Name))
        return byName.value(mib.Name);
    // Rate masks and domain lists get byte arrays. Their lengths of 4 and 8 are passed explicitly
    // because the literals contain zero bytes, which would otherwise end the string early.
    switch (mib.MibType) {
    case mibRateMask:
        return QByteArray("\x0f\x00\x00\x00", 4);
    case mibDomainList:
        return QByteArray("\x01\x00\x10\x20\x00\x00\x00\x00", 8);
    case mibOctetString:
        return QStringLiteral("name");
    default:
        return QStringLiteral("0");
    }
}

// The page's read arrays with device values: `values` by variable name, DefaultValue else.
inline QList<TMibArray> Reads(const TCfgPageModel& page,
                              const QMap<QString, QVariant>& values = {}) {
    // Works on a copy of the page's read arrays, so the page is untouched until Load hands the
    // filled copy to ShowReadValues.
    QList<TMibArray> reads = page.ReadArrays();
    // The key test is contains, not the value, so a name given in `values` overrides the default
    // even when it maps to an empty or invalid QVariant.
    for (TMibArray& mibs : reads)
        for (TMib& mib : mibs)
            mib.Value = values.contains(mib.Name) ? values.value(mib.Name) : DefaultValue(mib);
    return reads;
}

// Loads the page as if it had just read the device, using `values` and DefaultValue as the
// answers.
inline void Load(TCfgPageModel& page, const QMap<QString, QVariant>& values = {}) {
    page.ShowReadValues(Reads(page, values));
}

// Returns the first variable with that name, or null. The pointer points into `mibs`, so it is
// valid only while that array lives.
inline const TMib* Find(const TMibArray& mibs, const QString& name) {
    for (const TMib& mib : mibs)
        if (mib.Name == name)
            return &mib;
    return nullptr;
}

inline QString ValueText(const TMibArray& mibs, const QString& name) {
    const TMib* mib = Find(mibs, name);
    if (!mib)
        return QStringLiteral("<absent>");
    // Byte arrays are shown as uppercase hex, so bytes 0A 00 00 00 00 02 compare as
    // "0A0000000002". Any other value uses its string conversion. A missing name gives "<absent>",
    // so a failed lookup shows up in the assertion message instead of dereferencing null.
    if (mib->Value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(mib->Value.toByteArray().toHex().toUpper());
    return mib->Value.toString();
}

// A table page as the access-list pages will be: trap servers, four fixed rows.
class TTestTrapPage : public TCfgTablePageModel {
public:
    // The columns come from DeviceMibs for the host's product type, with two header texts; the
    // final false is passed to the base class unchanged.
    explicit TTestTrapPage(const TDeviceInfo& host)
        : TCfgTablePageModel(host, "Trap Server",
                             DeviceMibs(TrapServerColumnMibs, host.ProductType),
                             {"Trap Server", "Port Type"}, false) {}
    using TCfgTablePageModel::SetRows;

protected:
    // Indexes columns 0 and 1 without a size check, so the column list needs at least two entries.
    // A second column of "1" shows as Wireless and any other text as Ethernet.
    QStringList RowFromMibs(const TMibArray& row) const override {
        return {MibText(row[0]), MibText(row[1]) == "1" ? "Wireless" : "Ethernet"};
    }
    // A first text that does not parse as an IP address throws EConvertError naming that text.
    // Otherwise the row stores IpAddressText of the parsed number rather than the typed text. The
    // second column mirrors RowFromMibs: "Wireless" becomes "1" and anything else becomes "0".
    void RowToMibs(const QStringList& texts, TMibArray& row) const override {
        quint32 address = 0;
        if (!ParseIpAddressText(texts.value(0), address))
            throw EConvertError(QStringLiteral("\"%1\" is not an address").arg(texts.value(0)));
        row[0].Value = IpAddressText(address);
        row[1].Value = texts.value(1) == "Wireless" ? "1" : "0";
    }
    // Rows are keyed "Server <index>" in the profile file, using the index exactly as passed.
    QString RowKey(int index) const override { return QStringLiteral("Server %1").arg(index); }
    // An import reads four rows no matter what the file contains.
    int ImportRowCount(const TProfileFile&) const override { return 4; }
};

} // namespace ConfigTest
