/*
 * Turns one SNMP answer variable into a field of a probe reading, according to the role the plan
 * gave it. StoreProbeValue checks the SNMP type and range with small converters for unsigned,
 * signed and text values, and returns false when a value does not fit its role. On false, up-time,
 * channel, port state and the counter slot are left empty, while the other fields keep what they
 * held.
 */
#include "exporter/probe_reading.h"

namespace {

// Accepts the four numeric SNMP types only, parsed from the value's text; a negative value or one
// above 2^32-1 gives nullopt rather than wrapping.
std::optional<quint32> Unsigned(const TSnmpVariable& value) {
    switch (value.VarType) {
    case snmpCounter:
    case snmpGauge:
    case snmpTimeTicks:
    case snmpInteger: {
        bool ok = false;
        const qlonglong n = value.ValueText.toLongLong(&ok);
        if (!ok || n < 0 || n > 0xFFFFFFFFll)
            return std::nullopt;
        return static_cast<quint32>(n);
    }
    default:
        return std::nullopt;
    }
}

// Takes INTEGER and Gauge values from -2^31 to 2^32-1 and folds the upper unsigned half onto
// negatives through the 32-bit pattern: 4294967295 becomes -1, which keeps all 32 bits for callers
// that cast back.
std::optional<int> Integer(const TSnmpVariable& value) {
    if (value.VarType != snmpInteger && value.VarType != snmpGauge)
        return std::nullopt;
    bool ok = false;
    const qlonglong n = value.ValueText.toLongLong(&ok);
    if (!ok || n < INT32_MIN || n > 0xFFFFFFFFll)
        return std::nullopt;
    return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(n)));
}

// An octet string as text in the devices' 8-bit character set; the NULs a fixed-size field
// ends with are not part of it.
std::optional<QString> Text(const TSnmpVariable& value) {
    if (value.VarType != snmpOctetString)
        return std::nullopt;
    QByteArray bytes = value.ValueBytes;
    while (!bytes.isEmpty() && bytes.back() == '\0')
        bytes.chop(1);
    return QString::fromLatin1(bytes);
}

} // namespace

bool StoreProbeValue(TProbeReading& reading, const TProbeVariable& variable,
                     const TSnmpVariable& value) {
    switch (variable.Role) {
    case TProbeRole::ObjectId:
        // ProductTypeRead records that sysObjectID arrived, whatever type it names.
        if (value.VarType != snmpObjectId)
            return false;
        reading.ProductType = ProductTypeFromEnterprise(value.ValueText);
        reading.ProductTypeRead = true;
        return true;
    case TProbeRole::UpTime:
        reading.UpTime = Unsigned(value);
        return reading.UpTime.has_value();
    case TProbeRole::Name:
    case TProbeRole::Model:
    case TProbeRole::SoftwareVersion:
    case TProbeRole::HardwareVersion: {
        const std::optional<QString> text = Text(value);
        if (!text)
            return false;
        QString& field = variable.Role == TProbeRole::Name              ? reading.Name
                         : variable.Role == TProbeRole::Model           ? reading.Model
                         : variable.Role == TProbeRole::SoftwareVersion ? reading.SoftwareVersion
                                                                        : reading.HardwareVersion;
        field = *text;
        return true;
    }
    case TProbeRole::MacAddress: {
        // Exactly six octets are required; the text is made by the shared MIB display formatter
        // for MAC addresses.
        if (value.VarType != snmpOctetString || value.ValueBytes.size() != 6)
            return false;
        TMib mib;
        mib.MibType = mibMacAddress;
        mib.Value = value.ValueBytes;
        reading.MacAddress = MibDisplayValue(mib).toString();
        return true;
    }
    case TProbeRole::Channel:
        reading.Channel = Integer(value);
        return reading.Channel.has_value();
    case TProbeRole::PortState:
        reading.PortState = Integer(value);
        return reading.PortState.has_value();
    case TProbeRole::CommQuality: {
        const std::optional<int> quality = Integer(value);
        if (!quality)
            return false;
        // Casting the signed value back to 32 bits keeps the high half intact: -1 gives 0xFFFFFFFF
        // before the split.
        reading.Quality = SplitCommQuality(static_cast<uint32_t>(*quality));
        return true;
    }
    case TProbeRole::Counter: {
        // The position is checked before Counters is indexed; a bad position counts as a failed
        // value.
        if (variable.Counter < 0 || variable.Counter >= kExtendedCounterCount)
            return false;
        const std::optional<quint32> counter = Unsigned(value);
        // An unreadable counter overwrites its slot with nullopt, so the exposition leaves it out.
        reading.Counters[static_cast<size_t>(variable.Counter)] = counter;
        return counter.has_value();
    }
    }
    // Reached only for a role value outside the enum, which counts as a failure.
    return false;
}
