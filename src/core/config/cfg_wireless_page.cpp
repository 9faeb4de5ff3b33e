/*
 * Serves as one page model for the access-point, Bridge and WEB wireless pages, chosen by a
 * variant fixed at construction. The constructor picks the read and write tables per variant and
 * adds every field, using Present flags to leave out the fields a variant lacks. At a load,
 * BeforeFill rebuilds the channel items from the loaded "Channel List" before values fill in.
 * AfterFill then supplies "Any" for an empty non-AP SSID and applies the WEB SSID rules.
 * BeforeStore copies the basic rate into its second variable, and CheckPage refuses an ad-hoc SSID
 * that is empty or "Any".
 */
#include "core/config/cfg_wireless_page.h"

#include "core/snmp/mib_tables.h"

namespace {

// Builds a choice field that reads and writes one variable, imports as position 0 when the file
// lacks it, and exists only when `present` is set.
TCfgField ChoiceField(const char* key, const TIndexNameAry& choices, const char* mib,
                      bool present) {
    TCfgField field = CfgField(QString::fromLatin1(key), TCfgFieldKind::Choice);
    field.Choices = choices;
    field.ReadMib = field.WriteMib = QString::fromLatin1(mib);
    field.ImportDefault = QStringLiteral("0");
    field.Present = present;
    return field;
}

// Case-insensitive, so "any", "Any" and "ANY" all match.
bool IsAny(const QString& ssid) {
    return ssid.toUpper() == QLatin1String("ANY");
}

} // namespace

TCfgWirelessPage::TCfgWirelessPage(const TDeviceInfo& host, TVariant variant, QObject* parent)
    : TCfgPageModel(host, QStringLiteral("Wireless"), parent), m_variant(variant) {
    const bool ap = variant == wlAP;
    const bool web = variant == wlWEB;
    // The aging timer exists only on the access point, and only with the aging feature; that
    // feature also selects the aging read and write tables.
    const bool aging = ap && HasFeature(ftAgingTimer);

    // Every page reads the channel list first, the WEB page too though it shows no channel.
    AddReadArray(DeviceMibs(ChannelListMibs, host.ProductType));
    switch (variant) {
    case wlAP:
        AddReadArray(
            DeviceMibs(aging ? ApWirelessAgingReadMibs : ApWirelessReadMibs, host.ProductType));
        SetWriteArray(
            DeviceMibs(aging ? ApWirelessAgingWriteMibs : ApWirelessWriteMibs, host.ProductType));
        break;
    case wlBridge:
        AddReadArray(CopyMibs(BridgeWirelessReadMibs, High(BridgeWirelessReadMibs)));
        SetWriteArray(CopyMibs(BridgeWirelessWriteMibs, High(BridgeWirelessWriteMibs)));
        break;
    case wlWEB:
        AddReadArray(CopyMibs(WebWirelessReadMibs, High(WebWirelessReadMibs)));
        SetWriteArray(CopyMibs(WebWirelessWriteMibs, High(WebWirelessWriteMibs)));
        break;
    }

    TCfgField name = CfgField(QStringLiteral("Name"), TCfgFieldKind::Text);
    // The name maps to a different variable per variant. The page length limit of 20 applies on
    // the AP only.
    name.ReadMib = name.WriteMib = QString::fromLatin1(ap                    ? "AP Name"
                                                       : variant == wlBridge ? "Bridge Name"
                                                                             : "AP Alias Name");
    name.MaxLength = ap ? 20 : 0;
    name.DeviceMaxLength = kDeviceTextLength;
    AddField(name);

    // Shown and changed only by an import.
    TCfgField mode = ChoiceField("Network Mode", NetworkModeNames, "Network Mode", web);
    mode.Editable = false;
    AddField(mode, CfgState({}, true, false));

    TCfgField ssid = CfgField(QStringLiteral("SSID"), TCfgFieldKind::Text);
    ssid.ReadMib = ssid.WriteMib = QStringLiteral("Domain Name(SSID)");
    ssid.MaxLength = 32;
    ssid.DeviceMaxLength = kDeviceTextLength;
    ssid.ImportDefault = QStringLiteral("Any");
    AddField(ssid);

    // SecureSSID exists only on the AP, and Authentication only on the Bridge and WEB pages.
    AddField(ChoiceField("SecureSSID", SecureSsidNames, "Secure SSID", ap));
    AddField(ChoiceField("Authentication", AuthenticationNames, "Authentication", !ap));
    AddField(ChoiceField("Tx Rate", TxRateNames, "Transmission Rate", true));

    // Read as the rate octets' first byte, written to "Basic Rates1" (and "Basic Rates2").
    TCfgField basic = ChoiceField("Basic Rate", BasicRateNames, "Basic Rates", true);
    basic.WriteMib = QStringLiteral("Basic Rates1");
    AddField(basic);

    // Items come from the device's channel list at each load.
    AddField(ChoiceField("Channel", {}, "Channel Number", !web));

    TCfgField agingTimer = CfgField(QStringLiteral("Aging Timer"), TCfgFieldKind::Number);
    agingTimer.ReadMib = agingTimer.WriteMib = QStringLiteral("Aging Timer");
    // Values outside 600..65535 are out of range, and an empty box counts as 600.
    agingTimer.Min = 600;
    agingTimer.Max = 65535;
    agingTimer.EmptyValue = 600;
    agingTimer.MaxLength = 5;
    agingTimer.ImportDefault = QStringLiteral("600");
    agingTimer.Present = aging;
    AddField(agingTimer);

    // Checking it is how the operator writes "Any" as a WEB's SSID; never read or kept.
    TCfgField dontCare = CfgField(QStringLiteral("Don't Care"), TCfgFieldKind::Check);
    dontCare.Present = web;
    dontCare.Exported = dontCare.Imported = false;
    AddField(dontCare);

    // Has a read variable but no write variable, and stays out of the file, so it only displays
    // what the device reports.
    TCfgField domain = CfgField(QStringLiteral("Regulatory Domain"), TCfgFieldKind::Text);
    domain.ReadMib = QStringLiteral("Support Domain");
    domain.Editable = false;
    domain.Exported = domain.Imported = false;
    AddField(domain, CfgState({}, true, false));

    UpdateRules();
}

QString TCfgWirelessPage::SsidRefusedText() {
    return QStringLiteral("You cannot leave this field blank for an ad-hoc wireless network. "
                          "Please specify a SSID string.");
}

// Uses bits 0..13 of the low 16 bits, where bit k stands for channel k+1. For list 0x0005 on the
// AP this gives Auto=0, "1"=1, "3"=2. On the Bridge the same value gives "1"=1, "3"=2.
TIndexNameAry TCfgWirelessPage::ChannelChoices(int channelList, TVariant variant) {
    TIndexNameAry choices;
    if (variant == wlAP)
        choices.append({0, QStringLiteral("Auto")});
    for (int k = 0; k <= 13; ++k) {
        if (((channelList & 0xFFFF) >> k & 1) == 0)
            continue;
        // The wire value is the item's position: from 0 with "Auto", else from 1.
        const int code = static_cast<int>(choices.size()) + (variant == wlAP ? 0 : 1);
        choices.append({code, QString::number(k + 1)});
    }
    return choices;
}

// When "Channel List" was not loaded, the list reads as 0, leaving only "Auto" on the AP and no
// items elsewhere.
void TCfgWirelessPage::BeforeFill() {
    if (m_variant == wlWEB)
        return;
    const TMib* list = LoadedMib(QStringLiteral("Channel List"));
    SetChoices(fChannel, ChannelChoices(list ? MibInteger(*list) : 0, m_variant));
}

// An empty SSID on the Bridge or WEB page becomes "Any" before the WEB rules apply.
void TCfgWirelessPage::AfterFill() {
    if (m_variant != wlAP && Text(fSsid).isEmpty())
        MutableState(fSsid).Text = QStringLiteral("Any");
    ApplySsidState();
}

// "Basic Rates1" is already written through the field's WriteMib. Here "Basic Rates2", if the
// write table has it, receives the same choice code.
void TCfgWirelessPage::BeforeStore(TMibArray& write) const {
    const int second = RowOf(write, QStringLiteral("Basic Rates2"));
    if (second >= 0)
        write[second].Value = QString::number(ChoiceCode(fBasicRate));
}

void TCfgWirelessPage::AfterImport() {
    ApplySsidState();
}

void TCfgWirelessPage::FieldEdited(int index) {
    if (index == fNetworkMode || index == fDontCare)
        ApplySsidState();
}

// Runs on the WEB page only. In network mode position 1, a checked "Don't Care" forces the SSID to
// "Any", and an unchecked box leaves the SSID as typed. In any other mode an SSID of "Any" in any
// letter case is cleared, so CheckSsid asks for a real one.
void TCfgWirelessPage::ApplySsidState() {
    if (m_variant != wlWEB)
        return;
    if (Position(fNetworkMode) == 1) {
        if (Checked(fDontCare))
            MutableState(fSsid).Text = QStringLiteral("Any");
    } else if (IsAny(Text(fSsid))) {
        MutableState(fSsid).Text.clear();
    }
}

// "Don't Care" can be changed only in mode position 1, and while it is checked there the SSID box
// is locked at "Any".
void TCfgWirelessPage::UpdateRules() {
    if (m_variant != wlWEB)
        return;
    const bool infrastructure = Position(fNetworkMode) == 1;
    MutableState(fDontCare).Enabled = infrastructure;
    MutableState(fSsid).Enabled = !(infrastructure && Checked(fDontCare));
}

// The WEB page checks only in mode position 0; the Bridge page checks whatever its mode. For
// example, a Bridge SSID of "any" or "" fails.
bool TCfgWirelessPage::CheckSsid() const {
    if (m_variant == wlAP)
        return true;
    if (m_variant == wlWEB && Position(fNetworkMode) != 0)
        return true;
    const QString ssid = Text(fSsid);
    return !ssid.isEmpty() && !IsAny(ssid);
}

// The refusal names the SSID field, so the message points at that box.
void TCfgWirelessPage::CheckPage() const {
    if (!CheckSsid())
        throw EInvalidParameter(SsidRefusedText(), Field(fSsid).Key);
}
