#pragma once
// The trap server page (TFormCfgTrap, "Trap"): the device's trap destinations, each the
// address of a trap receiver and the port type that goes with it ("Ethernet" or "Wireless").
// The rows are those the device reports; the operator edits or clears them. An address of
// 0.0.0.0 holds no receiver and shows an empty port type. Section "Trap Server", keys
// "Server 0" .. "Server 3".
//
// A row without an address is stored as 0.0.0.0, and a row without a port type (an empty
// receiver, a cleared row) is stored with port type 0.
//
// One row is edited in TFormTrapNewEdit: EditOfRow gives the dialog's values, EditRow and
// ClearRow are acTrapEdit and acTrapClear.

#include "core/config/cfg_table_page.h"

class TCfgTrapPage : public TCfgTablePageModel {
    Q_OBJECT
public:
    enum TColumn : int { colTrapServer, colPortType };
    static constexpr int kFileRows = 4;

    // One row as TFormTrapNewEdit holds it.
    struct TEdit {
        QString Address = QStringLiteral("0.0.0.0"); // dotted, from the IP address control
        int PortType = 0;                            // 0 "Ethernet", 1 "Wireless"
    };

    explicit TCfgTrapPage(const TDeviceInfo& host, QObject* parent = nullptr);

    static QStringList PortTypeTexts() {
        return {QStringLiteral("Ethernet"), QStringLiteral("Wireless")};
    }
    // The port text a row shows: empty for the address 0.0.0.0 and for codes other than 0, 1.
    static QString PortText(const QString& address, int portType);

    // The dialog's values for a row (an address that is not four numbers gives 0.0.0.0; port
    // type 1 for "Wireless", else 0), and the row of the dialog's values.
    static TEdit EditOfRow(const QStringList& row);
    static QStringList RowOfEdit(const TEdit& edit);

    // acTrapEdit and acTrapClear ("0.0.0.0", no port type); both mark the page modified
    // unless the row already holds those texts.
    void EditRow(int row, const TEdit& edit);
    void ClearRow(int row);

    // Rows of an older, longer list must not survive in the file: the section is erased first.
    void ExportToFile(TProfileFile& file) const override;

protected:
    QStringList RowFromMibs(const TMibArray& row) const override;
    void RowToMibs(const QStringList& texts, TMibArray& row) const override;
    QString RowKey(int index) const override { return QStringLiteral("Server %1").arg(index); }
    int ImportRowCount(const TProfileFile&) const override { return kFileRows; }
    int ExportRowCount() const override { return kFileRows; }
};
