#pragma once
// The SNMP access control page (TFormCfgSNMP, "SNMP Access Ctrl"): the device's table of
// managers, each an IP address, the community it must use (shown as its password) and its
// access rights. The rows are those the device reports; the operator edits or clears them.
// Section "SNMP Access Ctrls", keys "IP 0" .. "IP 3".
//
// The community is a secret (the password column is the page's secret column): the list shows
// it masked (DisplayCell), no error text names it, a listing of differences does not print
// its rows, and only the file keeps it (the file must stay re-importable; it is readable by
// its owner only). A row without an address is stored as 0.0.0.0 with an empty community and
// rights 3 ("Disabled"); a rights text or code outside the table counts as "Disabled". A
// community longer than the device takes refuses the store.
//
// One row is edited in TFormSNMPNewEdit: EditOfRow gives the dialog's values, CheckEdit is its
// OK check ("Password is Empty"), EditRow and ClearRow are acSNMPEdit and acSNMPClear.

#include "core/config/cfg_table_page.h"

class TCfgSNMPPage : public TCfgTablePageModel {
    Q_OBJECT
public:
    enum TColumn : int { colIpAddress, colPassword, colAccessRights };
    static constexpr int kFileRows = 4;
    // What the operator may type as password (edtPassword).
    static constexpr int kPasswordLength = 9;

    // One row as TFormSNMPNewEdit holds it.
    struct TEdit {
        QString Address = QStringLiteral("0.0.0.0"); // dotted, from the IP address control
        QString Password;
        int Rights = 3; // the wire code of the selected access right
    };

    explicit TCfgSNMPPage(const TDeviceInfo& host, QObject* parent = nullptr);

    // The dialog's values for a row (an address that is not four numbers gives 0.0.0.0), and
    // the row of the dialog's values.
    static TEdit EditOfRow(const QStringList& row);
    static QStringList RowOfEdit(const TEdit& edit);
    // TFormSNMPNewEdit's OK: empty when the values can be taken, else "Password is Empty"
    // (the address is not checked: 0.0.0.0 is accepted).
    static QString CheckEdit(const TEdit& edit);
    // The access-rights texts in combo-box order, and the position the dialog selects for a
    // code ("Read" when the code is not in the table).
    static QStringList RightsTexts();
    static int RightsPosition(int code);

    // acSNMPEdit and acSNMPClear ("0.0.0.0", no password, "Disabled"); both mark the page
    // modified unless the row already holds those texts.
    void EditRow(int row, const TEdit& edit);
    void ClearRow(int row);

    // Rows of an older, longer list must not survive in the file: the section is erased first.
    void ExportToFile(TProfileFile& file) const override;

protected:
    QStringList RowFromMibs(const TMibArray& row) const override;
    void RowToMibs(const QStringList& texts, TMibArray& row) const override;
    QString RowKey(int index) const override { return QStringLiteral("IP %1").arg(index); }
    int ImportRowCount(const TProfileFile&) const override { return kFileRows; }
    int ExportRowCount() const override { return kFileRows; }
};
