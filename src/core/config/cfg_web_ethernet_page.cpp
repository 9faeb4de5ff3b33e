/*
 * Backs the client bridge's Ethernet page: auto detect, a read-only row count, two exclusive
 * connection choices and an idle time, beside a one-column table of fixed MAC addresses that is
 * checked and stored only while auto detect is off. The device keeps both connection choices in
 * one "Idle Time" value: AfterFill splits it into the radio pair and the box, and BeforeStore
 * writes back 0 for "Always Connect" or else the clamped idle time. FieldEdited and AfterImport
 * keep exactly one choice selected.
 */
#include "core/config/cfg_web_ethernet_page.h"

#include "core/config/cfg_mac_text.h"
#include "core/snmp/mib_tables.h"

namespace {

// A write-array entry with no field on this page; BeforeStore writes back the value it was read
// with.
const QString kConnectOnStartup = QStringLiteral("Connect with AP on Startup");

// Blanks around it allowed; an empty text is 0.
bool ParseIdleText(const QString& text, int& value) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        value = 0;
        return true;
    }
    // Example: " 90 " trims to "90" and gives 90; "9a" clears ok, which callers take as not a
    // number.
    bool ok = false;
    value = trimmed.toInt(&ok, 10);
    return ok;
}

} // namespace

TCfgWebEthernetPage::TCfgWebEthernetPage(const TDeviceInfo& host, QObject* parent)
    : TCfgTablePageModel(host, QStringLiteral("Ethernet"),
                         DeviceMibs(WebClientAddressMibs, host.ProductType),
                         {QStringLiteral("MAC Address")}, false, parent) {
    const TMibArray mibs = DeviceMibs(WebEthernetMibs, host.ProductType);
    AddReadArray(mibs);
    SetWriteArray(mibs);

    TCfgField autoDetect = CfgField(QStringLiteral("Auto Detect"), TCfgFieldKind::Check);
    autoDetect.ReadMib = autoDetect.WriteMib = QStringLiteral("Address Mode");
    autoDetect.OnOnlyWhenEqual = true;
    autoDetect.ImportDefault = QStringLiteral("1");
    TCfgFieldState checked;
    checked.Checked = true;
    AddField(autoDetect, checked);

    // The number of fixed addresses, kept in the file between "Auto Detect" and the rest.
    TCfgField count = CfgField(QStringLiteral("Count"), TCfgFieldKind::Number);
    // Neither edited nor imported: SetCountField keeps its text equal to RowCount(), so the file's
    // "Count" reaches the rows only through ImportRowCount.
    count.Editable = false;
    count.Imported = false;
    AddField(count, CfgState(QStringLiteral("0"), false));
    SetCountField(fCount);

    // The two connection choices (radio buttons) and the idle time; "Idle Time" on the device
    // is 0 for "Always Connect" (AfterFill, BeforeStore).
    TCfgField always = CfgField(QStringLiteral("Always Connect"), TCfgFieldKind::Check);
    always.ImportDefault = QStringLiteral("0");
    AddField(always, checked);
    TCfgField idleSelect = CfgField(QStringLiteral("Idle Time Select"), TCfgFieldKind::Check);
    // With neither connection key in the file, the import defaults select "Idle Time" with 600
    // seconds.
    idleSelect.ImportDefault = QStringLiteral("1");
    AddField(idleSelect);
    TCfgField idleTime = CfgField(QStringLiteral("Idle Time Value"), TCfgFieldKind::Number);
    idleTime.Min = kMinIdleTime;
    idleTime.Max = kMaxIdleTime;
    idleTime.EmptyValue = kMinIdleTime;
    idleTime.MaxLength = 5;
    idleTime.ImportDefault = QStringLiteral("600");
    AddField(idleTime, CfgState(QStringLiteral("600")));
    UpdateRules();
}

QString TCfgWebEthernetPage::CheckEdit(const QString& mac) {
    return MacEditError(mac);
}

void TCfgWebEthernetPage::EditRow(int row, const QString& mac) {
    SetRow(row, {mac});
}

void TCfgWebEthernetPage::ClearRow(int row) {
    SetRow(row, {QString::fromLatin1(kZeroMacText)});
}

void TCfgWebEthernetPage::LeaveIdleTime() {
    int value = 0;
    if (!ParseIdleText(Text(fIdleTime), value))
        return; // the store refuses it; leaving the box does not
    // Example: "30" becomes "60", "70000" becomes "60000", and an empty box becomes "60", because
    // empty text parses as 0.
    SetText(fIdleTime, QString::number(Clamp(kMinIdleTime, value, kMaxIdleTime)));
}

QStringList TCfgWebEthernetPage::RowFromMibs(const TMibArray& row) const {
    return {MibText(row[0])};
}

void TCfgWebEthernetPage::RowToMibs(const QStringList& texts, TMibArray& row) const {
    const QString mac = texts.value(0);
    // A blank address stores the zero MAC text instead of refusing the store, so cleared rows are
    // written as well.
    if (IsBlankMacText(mac)) {
        MibParseValue(row[0], QString::fromLatin1(kZeroMacText));
        return;
    }
    if (!IsMacAddressText(mac))
        throw EConvertError(QStringLiteral("\"%1\" is not a valid MAC address").arg(mac));
    MibParseValue(row[0], mac.trimmed());
}

int TCfgWebEthernetPage::ImportRowCount(const TProfileFile& file) const {
    return FileRowCount(file, Section(), QStringLiteral("Count"));
}

QString TCfgWebEthernetPage::ImportRowDefault() const {
    return QString::fromLatin1(kZeroMacText);
}

void TCfgWebEthernetPage::AfterFill() {
    // A missing "Idle Time" read counts as 0, which is "Always Connect". Example: a read of 300
    // selects "Idle Time" with 300 in the box; a read of 0 selects "Always Connect" and resets the
    // box to 600.
    const TMib* idle = LoadedMib(QStringLiteral("Idle Time"));
    const int value = idle ? MibInteger(*idle) : 0;
    MutableState(fIdleTimeSelect).Checked = value != 0;
    MutableState(fAlwaysConnect).Checked = value == 0;
    MutableState(fIdleTime).Text = value != 0 ? QString::number(value) : QStringLiteral("600");
}

void TCfgWebEthernetPage::AfterImport() {
    // Exactly one choice: "Idle Time" when the file selects it, or selects neither (a store
    // would take the idle time then).
    const bool idle = Checked(fIdleTimeSelect) || !Checked(fAlwaysConnect);
    MutableState(fIdleTimeSelect).Checked = idle;
    MutableState(fAlwaysConnect).Checked = !idle;
}

void TCfgWebEthernetPage::FieldEdited(int index) {
    // Radio buttons: choosing one leaves the other.
    if (index == fAlwaysConnect)
        MutableState(fIdleTimeSelect).Checked = !Checked(fAlwaysConnect);
    else if (index == fIdleTimeSelect)
        MutableState(fAlwaysConnect).Checked = !Checked(fIdleTimeSelect);
}

void TCfgWebEthernetPage::UpdateRules() {
    MutableState(fIdleTime).Enabled = Checked(fIdleTimeSelect);
}

void TCfgWebEthernetPage::CheckPage() const {
    // The fixed list is written (and shown) only without auto detect.
    if (FixedAddressesShown())
        TCfgTablePageModel::CheckPage();
    int value = 0;
    if (!Checked(fAlwaysConnect) && !ParseIdleText(Text(fIdleTime), value))
        throw EInvalidParameter(QStringLiteral("%1: \"%2\" is not a valid number")
                                    .arg(Field(fIdleTime).Key, Text(fIdleTime)),
                                Field(fIdleTime).Key);
}

int TCfgWebEthernetPage::IdleTimeValue() const {
    if (Checked(fAlwaysConnect))
        return 0;
    int value = 0;
    // With "Always Connect" off, CheckPage has already refused a non-number before any store, so
    // the parse result is not needed here.
    ParseIdleText(Text(fIdleTime), value);
    return Clamp(kMinIdleTime, value, kMaxIdleTime);
}

void TCfgWebEthernetPage::BeforeStore(TMibArray& write) const {
    write[RowOf(write, QStringLiteral("Idle Time"))].Value = QString::number(IdleTimeValue());
    // Not shown: written back as it was read (left out when it was never read).
    const int connect = RowOf(write, kConnectOnStartup);
    const TMib* loaded = LoadedMib(kConnectOnStartup);
    // Only a read that carried a value is copied; otherwise the entry is dropped so the store
    // sends nothing for it.
    if (loaded && loaded->Value.isValid())
        write[connect].Value = loaded->Value;
    else
        write.removeAt(connect);
}

TCfgPageJob TCfgWebEthernetPage::StoreJob() {
    // The fixed addresses first, and only when they are used.
    return TableStoreJob(FixedAddressesShown());
}

bool TCfgWebEthernetPage::ImportFromFile(const TProfileFile& file) {
    if (!TCfgTablePageModel::ImportFromFile(file))
        return false;
    // A file naming at least as many rows as the last load showed needs no padding.
    if (RowCount() >= LoadedRowCount())
        return true;
    QList<QStringList> rows;
    // Example: the device had 5 rows and the file names 2, so rows 2 to 4 become the zero MAC text
    // and a store overwrites the device's old addresses.
    for (int i = 0; i < LoadedRowCount(); ++i)
        rows.append(i < RowCount() ? Row(i) : QStringList{QString::fromLatin1(kZeroMacText)});
    SetRows(rows);
    return true;
}
