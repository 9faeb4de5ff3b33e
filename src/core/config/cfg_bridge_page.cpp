/*
 * Builds the Bridge and Advanced configuration pages of a bridge device as field lists over
 * TCfgPageModel. The Bridge page offers point to point only: both mode boxes are fixed, and the
 * peer MAC is the one field the operator edits. Six hidden address fields are filled from the
 * device's comma-separated SixMACs value in AfterFill and joined back into it in BeforeStore.
 * BeforeStore also forces the Bridge Mode and Private rows. The Advanced page holds two bounded
 * threshold numbers and a Never Expired check, and ClampThresholds pulls typed text into range.
 */
#include "core/config/cfg_bridge_page.h"

#include "core/config/cfg_mac_text.h"
#include "core/snmp/mib_tables.h"

namespace {

// Trims surrounding blanks in place, then reports whether what remains is a whole MAC address.
bool NormalizeMac(QString& text) {
    text = text.trimmed();
    return IsMacAddressText(text);
}

TCfgField MacField(const QString& key) {
    // Every MAC field shares a length limit, the zero address as import default, and the trimming
    // check.
    TCfgField field = CfgField(key, TCfgFieldKind::Text);
    field.MaxLength = kMacTextLength;
    field.ImportDefault = QString::fromLatin1(kZeroMacText);
    field.Normalize = NormalizeMac;
    return field;
}

} // namespace

// ---- Bridge mode ----------------------------------------------------------------------

TCfgBridgePage::TCfgBridgePage(const TDeviceInfo& host, QObject* parent)
    : TCfgPageModel(host, QStringLiteral("Bridge"), parent) {
    // Full OIDs: used as they stand.
    const TMibArray mibs = CopyMibs(BridgeModeMibs, High(BridgeModeMibs));
    AddReadArray(mibs);
    SetWriteArray(mibs);

    // The only mode offered; exported as it is, an imported other mode is not taken.
    TCfgField pointToPoint = CfgField(QStringLiteral("Bridge Mode"), TCfgFieldKind::Check);
    // Read-only and never taken from an imported file, but still exported.
    pointToPoint.Editable = false;
    pointToPoint.Imported = false;
    TCfgFieldState checked = CfgState({}, true, false);
    checked.Checked = true;
    AddField(pointToPoint, checked);

    TCfgField pointToMultipoint =
        CfgField(QStringLiteral("Point to Multipoint"), TCfgFieldKind::Check);
    pointToMultipoint.Editable = false;
    // Neither exported nor imported.
    pointToMultipoint.Exported = pointToMultipoint.Imported = false;
    AddField(pointToMultipoint, CfgState({}, false, false));

    TCfgField peer = MacField(QStringLiteral("Peer Bridge MAC Address"));
    // The peer is the only MAC field with its own MIB row for reading and writing.
    peer.ReadMib = peer.WriteMib = QStringLiteral("Peer Mac");
    AddField(peer, CfgState(QString::fromLatin1(kZeroMacText)));

    // Read from and written to "SixMACs" together (AfterFill, BeforeStore).
    for (int box = 0; box < kAddresses; ++box)
        AddField(MacField(QStringLiteral("Address %1").arg(box + 1)),
                 CfgState(QString::fromLatin1(kZeroMacText), false, false));
    // Run once here so the fixed check, enable and visibility states hold from the start.
    UpdateRules();
}

QString TCfgBridgePage::GroupAddressError(const QString& text) {
    // An empty result means the text is no group address; CheckPage treats it as no error.
    return IsGroupMacText(text) ? QString::fromLatin1(kInvalidMacText) : QString();
}

void TCfgBridgePage::AfterFill() {
    const TMib* six = LoadedMib(QStringLiteral("SixMACs"));
    QStringList parts;
    if (six)
        SplitText(parts, MibText(*six), QStringLiteral(","));
    // Missing parts, like an absent SixMACs row, give the zero address, as does any part that is
    // no MAC address. Parts beyond the sixth are ignored.
    for (int box = 0; box < kAddresses; ++box) {
        const QString part = parts.value(box);
        MutableState(AddressField(box)).Text =
            IsMacAddressText(part) ? part : QString::fromLatin1(kZeroMacText);
    }
}

void TCfgBridgePage::UpdateRules() {
    // Point to point, always: the peer box is the one the operator edits.
    TCfgFieldState& pointToPoint = MutableState(fPointToPoint);
    pointToPoint.Checked = true;
    pointToPoint.Enabled = false;
    MutableState(fPointToMultipoint).Checked = false;
    MutableState(fPeer).Enabled = true;
    // The six address boxes stay hidden and disabled every time the rules are applied.
    for (int box = 0; box < kAddresses; ++box) {
        MutableState(AddressField(box)).Enabled = false;
        MutableState(AddressField(box)).Visible = false;
    }
}

void TCfgBridgePage::CheckPage() const {
    // The boxes the operator can edit: a whole address that is no group address.
    const QString& peer = Text(fPeer);
    if (!IsMacAddressText(peer))
        throw EInvalidParameter(
            QStringLiteral("%1: \"%2\" is not a valid MAC address").arg(Field(fPeer).Key, peer),
            Field(fPeer).Key);
    // Only the peer must also be no group address; the hidden six only need to be whole addresses.
    if (const QString error = GroupAddressError(peer); !error.isEmpty())
        throw EInvalidParameter(error, Field(fPeer).Key);
    // The six hidden ones come from the device or a file; they must still convert.
    for (int box = 0; box < kAddresses; ++box) {
        const int field = AddressField(box);
        if (!IsMacAddressText(Text(field)))
            throw EInvalidParameter(QStringLiteral("%1: \"%2\" is not a valid MAC address")
                                        .arg(Field(field).Key, Text(field)),
                                    Field(field).Key);
    }
}

void TCfgBridgePage::BeforeStore(TMibArray& write) const {
    // Fixed values, whatever the check boxes show.
    write[RowOf(write, QStringLiteral("Bridge Mode"))].Value = QStringLiteral("0");
    write[RowOf(write, QStringLiteral("Private"))].Value = QStringLiteral("1");
    QStringList six;
    for (int box = 0; box < kAddresses; ++box)
        six.append(Text(AddressField(box)).trimmed());
    // The six addresses, each trimmed, are joined with commas into the one SixMACs row that
    // AfterFill splits.
    MibParseValue(write[RowOf(write, QStringLiteral("SixMACs"))], six.join(u','));
}

// ---- Advanced -------------------------------------------------------------------------

TCfgBridgeAdvancedPage::TCfgBridgeAdvancedPage(const TDeviceInfo& host, QObject* parent)
    : TCfgPageModel(host, QStringLiteral("Advanced"), parent) {
    // Unlike the Bridge page, which uses full OIDs, these rows come from DeviceMibs for the host's
    // product type.
    const TMibArray mibs = DeviceMibs(BridgeAdvancedMibs, host.ProductType);
    AddReadArray(mibs);
    SetWriteArray(mibs);

    struct TThreshold {
        const char* Name;
        int Min;
        int Max;
    };
    for (const TThreshold& t :
         {TThreshold{"RTS Threshold", 0, 2347}, TThreshold{"Fragment Threshold", 256, 2346}}) {
        TCfgField threshold = CfgField(QString::fromLatin1(t.Name), TCfgFieldKind::Number);
        threshold.ReadMib = threshold.WriteMib = threshold.Key;
        threshold.Min = t.Min;
        threshold.Max = t.Max;
        threshold.EmptyValue = t.Max;
        threshold.ImportDefault = QString::number(t.Max);
        AddField(threshold, CfgState(QString::number(t.Max)));
    }

    TCfgField neverExpired = CfgField(QStringLiteral("Never Expired"), TCfgFieldKind::Check);
    neverExpired.ReadMib = neverExpired.WriteMib = QStringLiteral("Never Expired");
    // A file without the value imports it unchecked.
    neverExpired.ImportDefault = QStringLiteral("0");
    AddField(neverExpired);
}

int TCfgBridgeAdvancedPage::TrackPosition(int index) const {
    const TCfgField& field = Field(index);
    bool ok = false;
    const int value = Text(index).trimmed().toInt(&ok);
    // Text that is no integer gives EmptyValue, the maximum. "3000" for RTS gives 2347, and "100"
    // for Fragment gives 256.
    return ok ? Clamp(field.Min, value, field.Max) : field.EmptyValue;
}

void TCfgBridgeAdvancedPage::ClampThresholds() {
    // Rewrites both boxes with their clamped numbers, so an empty RTS box becomes "2347".
    for (int index : {fRtsThreshold, fFragmentThreshold})
        MutableState(index).Text = QString::number(TrackPosition(index));
}
