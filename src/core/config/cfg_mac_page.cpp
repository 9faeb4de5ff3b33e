/*
 * The MAC access control page, built on the table page model. The constructor binds the option and
 * count variables. The static entry helpers convert between a dialog's entry and a table row, and
 * the overrides convert rows to and from device variables. Loads go through TableLoadJob, with the
 * device's Count limiting the rows shown; stores go through TableStoreJob, which sends Count and
 * Option after the rows. EntryOfRow, RowOfEntry, RowFromMibs and RowToMibs all rely on the column
 * order status, MAC, identification, so changing that order means changing all four.
 */
#include "core/config/cfg_mac_page.h"

#include "core/config/cfg_mac_text.h"
#include "core/config/profile_file.h"
#include "core/snmp/mib_tables.h"

#include <algorithm>
#include <climits>

TCfgMacPage::TCfgMacPage(const TDeviceInfo& host, QObject* parent)
    : TCfgTablePageModel(host, QStringLiteral("Mac Access Ctrls"),
                         DeviceMibs(MacAccessColumnMibs, host.ProductType),
                         {QStringLiteral("Status"), QStringLiteral("MAC Address"),
                          QStringLiteral("Identification")},
                         true, parent) {
    // AddField looks up "Option" and "Count" by name in these arrays and throws std::logic_error
    // when a name is missing, so the arrays must be added before the fields.
    const TMibArray options = DeviceMibs(MacAccessOptionMibs, host.ProductType);
    AddReadArray(options);
    SetWriteArray(options);

    // AddField fills the items from Choices because the initial state brings none. A store sends
    // the chosen entry's Index, not its position.
    TCfgField option = CfgField(QStringLiteral("Access Option"), TCfgFieldKind::Choice);
    option.Choices = MacAccessOptionNames;
    option.ReadMib = option.WriteMib = QStringLiteral("Option");
    option.ImportDefault = QStringLiteral("0");
    AddField(option);

    // The number of entries: written to the file and to the device, never typed.
    TCfgField count = CfgField(QStringLiteral("Count"), TCfgFieldKind::Number);
    // Count has a write variable but no read variable, so FillField never sets it from a load. Max
    // is INT_MAX so that StoreField's clamp never cuts the row number. It is not imported;
    // ImportRowCount reads the file's "Count" instead.
    count.WriteMib = QStringLiteral("Count");
    count.Max = INT_MAX;
    count.Editable = false;
    count.Imported = false;
    AddField(count, CfgState(QStringLiteral("0"), false));
    // fCount is 1 because Count was the second AddField call, after the option; the TField enum
    // depends on that order.
    SetCountField(fCount);

    SetProgressPanel(kPanelRows, QStringLiteral("Reading the MAC Access List ... "),
                     QStringLiteral("Updating the MAC Access List ... "));
}

TCfgMacPage::TEntry TCfgMacPage::EntryOfRow(const QStringList& row) {
    // Only the exact text "Disable" gives NotUse. Any other status, including the empty text
    // QStringList::value returns for a short row, reads as enabled.
    return TEntry{row.value(colStatus) == DisableText(), row.value(colMacAddress),
                  row.value(colIdentification)};
}

QStringList TCfgMacPage::RowOfEntry(const TEntry& entry) {
    return {entry.NotUse ? DisableText() : EnableText(), entry.Mac, entry.Comment};
}

QString TCfgMacPage::CheckEntry(const TEntry& entry) {
    // Only the MAC text is judged here. The identification's length is refused later, in
    // RowToMibs.
    return MacEditError(entry.Mac);
}

void TCfgMacPage::AddEntry(const TEntry& entry) {
    InsertRow(RowCount(), RowOfEntry(entry));
}

void TCfgMacPage::EditEntry(int row, const TEntry& entry) {
    SetRow(row, RowOfEntry(entry));
}

int TCfgMacPage::DeleteEntry(int row) {
    // Example: with 3 rows, deleting row 1 leaves 2 rows and returns 1, the former row 2; deleting
    // row 2 returns -1. An index out of range removes nothing.
    if (row < 0 || row >= RowCount())
        return -1;
    RemoveRow(row);
    return row < RowCount() ? row : -1;
}

QStringList TCfgMacPage::RowFromMibs(const TMibArray& row) const {
    // The device's variables are ordered MAC, status, identification, unlike the page's columns. A
    // status of 1 means disabled.
    return {MibInteger(row[1]) == 1 ? DisableText() : EnableText(), MibText(row[0]),
            MibText(row[2])};
}

void TCfgMacPage::RowToMibs(const QStringList& texts, TMibArray& row) const {
    const QString mac = texts.value(colMacAddress);
    // The checks run in this order: blank, then malformed MAC, then an identification that is too
    // long. Each one throws EConvertError.
    if (IsBlankMacText(mac))
        throw EConvertError(QString::fromLatin1(kMacEmptyText));
    if (!IsMacAddressText(mac))
        throw EConvertError(QStringLiteral("\"%1\" is not a valid MAC address").arg(mac));
    MibParseValue(row[0], mac.trimmed());
    // This is the inverse of RowFromMibs: "1" for a disabled row, "0" for anything else.
    row[1].Value =
        texts.value(colStatus) == DisableText() ? QStringLiteral("1") : QStringLiteral("0");
    const QString identification = texts.value(colIdentification);
    // The length is counted in QChars against kDeviceTextLength, not against the dialog's
    // kCommentLength.
    if (identification.size() > kDeviceTextLength)
        throw EConvertError(QStringLiteral("%1: at most %2 characters")
                                .arg(ColumnTitles().at(colIdentification))
                                .arg(kDeviceTextLength));
    row[2].Value = identification;
}

int TCfgMacPage::ImportRowCount(const TProfileFile& file) const {
    // The Count field is not imported, so the number of rows comes straight from the file's
    // "Count" key in this section.
    return FileRowCount(file, Section(), QStringLiteral("Count"));
}

TCfgPageJob TCfgMacPage::LoadJob() {
    // Count and Option first; the list shows the entries up to Count. Nothing changes on the
    // page unless both steps succeed.
    const int countRow = RowOf(ReadArrays().at(0), QStringLiteral("Count"));
    return TableLoadJob([countRow](const QList<TMibArray>& reads) {
        // A negative count from the device shows no rows; for example, -1 becomes 0.
        return std::max(0, MibInteger(reads.at(0).at(countRow)));
    });
}

TCfgPageJob TCfgMacPage::StoreJob() {
    // The rows, then Count (the number of rows), then Option, each in its own request.
    return TableStoreJob(
        true,
        [](TOidManager& manager, const QString& address, const TMibArray& write) {
            // Each value is sent in a SetMibs of its own, Count before Option. SetModified(false)
            // runs only once every request has returned.
            for (const char* name : {"Count", "Option"})
                manager.SetMibs(address, {write[RowOf(write, QString::fromLatin1(name))]});
        },
        [this] { SetModified(false); });
}

void TCfgMacPage::ExportToFile(TProfileFile& file) const {
    // Entries of an earlier, longer list must not survive in the file.
    file.EraseSection(Section());
    TCfgTablePageModel::ExportToFile(file);
}
