/*
 * Converts between the device's SNMP access table and the page's three text columns (address,
 * community, rights), and backs the one-row edit dialog. Loads turn each row's variables into
 * texts with RowFromMibs; checks and stores turn the texts back with RowToMibs, which refuses a
 * bad address or an overlong community with EConvertError. Rights are wire codes on the device and
 * table texts in the rows.
 */
#include "core/config/cfg_snmp_page.h"

#include "core/config/profile_file.h"
#include "core/snmp/mib_tables.h"

namespace {

// "Disabled": the row a code or text outside the table stands for.
constexpr int kDisabledPosition = 2;

QString RightsText(int code) {
    return NameOfValue(AccessRightNames, High(AccessRightNames), code, kDisabledPosition);
}

int RightsCode(const QString& text) {
    return ValueOfName(AccessRightNames, High(AccessRightNames), text, kDisabledPosition);
}

} // namespace

// Not resizable, so InsertRow and RemoveRow do nothing; marking the password column secret makes
// DisplayCell mask it and SecretKey cover the row keys.
TCfgSNMPPage::TCfgSNMPPage(const TDeviceInfo& host, QObject* parent)
    : TCfgTablePageModel(host, QStringLiteral("SNMP Access Ctrls"),
                         DeviceMibs(SnmpAccessColumnMibs, host.ProductType),
                         {QStringLiteral("IP Address"), QStringLiteral("Password"),
                          QStringLiteral("Access Rights")},
                         false, parent) {
    SetSecretColumn(colPassword);
}

TCfgSNMPPage::TEdit TCfgSNMPPage::EditOfRow(const QStringList& row) {
    TEdit edit;
    quint32 address = 0;
    ParseIpAddressText(row.value(colIpAddress), address);
    edit.Address = IpAddressText(address);
    edit.Password = row.value(colPassword);
    edit.Rights = RightsCode(row.value(colAccessRights));
    return edit;
}

QStringList TCfgSNMPPage::RowOfEdit(const TEdit& edit) {
    quint32 address = 0;
    ParseIpAddressText(edit.Address, address);
    return {IpAddressText(address), edit.Password, RightsText(edit.Rights)};
}

QString TCfgSNMPPage::CheckEdit(const TEdit& edit) {
    return edit.Password.isEmpty() ? QStringLiteral("Password is Empty") : QString();
}

QStringList TCfgSNMPPage::RightsTexts() {
    QStringList texts;
    for (const TIndexName& right : AccessRightNames)
        texts.append(right.Name);
    return texts;
}

int TCfgSNMPPage::RightsPosition(int code) {
    // The fallback here is position 0, not kDisabledPosition as in RightsText.
    return IndexOfValue(AccessRightNames, High(AccessRightNames), code, 0);
}

void TCfgSNMPPage::EditRow(int row, const TEdit& edit) {
    SetRow(row, RowOfEdit(edit));
}

void TCfgSNMPPage::ClearRow(int row) {
    SetRow(row, {QStringLiteral("0.0.0.0"), QString(), RightsText(3)});
}

QStringList TCfgSNMPPage::RowFromMibs(const TMibArray& row) const {
    // The variables are read by position, so the column array must hold address, community and
    // rights in that order.
    return {MibText(row[0]), MibText(row[1]), RightsText(MibInteger(row[2]))};
}

void TCfgSNMPPage::RowToMibs(const QStringList& texts, TMibArray& row) const {
    const QString addressText = texts.value(colIpAddress);
    if (addressText.trimmed().isEmpty()) {
        // A row without an address (a file without its key) holds no manager.
        row[0].Value = QStringLiteral("0.0.0.0");
        row[1].Value = QString();
        row[2].Value = QStringLiteral("3");
        return;
    }
    quint32 address = 0;
    // Unlike EditOfRow, a bad address is refused here; CheckPage prefixes the message with the row
    // number.
    if (!ParseIpAddressText(addressText, address))
        throw EConvertError(QStringLiteral("\"%1\" is not a valid IP address").arg(addressText));
    row[0].Value = IpAddressText(address);
    // The community is sent as it is; no message ever quotes it.
    const QString community = texts.value(colPassword);
    // Only the column title and the limit go into the message: a 33-character community gives
    // "Password: at most 32 characters".
    if (community.size() > kDeviceTextLength)
        throw EConvertError(QStringLiteral("%1: at most %2 characters")
                                .arg(ColumnTitles().at(colPassword))
                                .arg(kDeviceTextLength));
    row[1].Value = community;
    row[2].Value = QString::number(RightsCode(texts.value(colAccessRights)));
}

void TCfgSNMPPage::ExportToFile(TProfileFile& file) const {
    // Erasing first drops row keys that the base export, which writes at most kFileRows of them,
    // would not overwrite.
    file.EraseSection(Section());
    TCfgTablePageModel::ExportToFile(file);
}
