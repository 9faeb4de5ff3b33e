#pragma once
// The WEB's Ethernet page (TFormCfgWebEthernet): how the client bridge learns the addresses of
// its wired clients ("Auto Detect", or the fixed addresses of a device table) and when it holds
// its wireless connection ("Always Connect", or disconnect after an idle time of 60..60000
// seconds). Section "Ethernet"; the fixed addresses go to section "WEP" as "Addr 0", ...
//
// The fixed list is shown exactly when auto detect is off (FixedAddressesShown); its rows are
// those the device reports (an import takes their number from the file, 0..1023), edited in
// TFormAddrEdit (CheckEdit is its OK check) or cleared to 00:00:00:00:00:00. Exactly one of
// the two connection choices is selected, also after a load or an import, and the idle-time
// box is enabled exactly when "Idle Time" is. LeaveIdleTime() is the box's exit handler: it
// keeps a number within 60..60000 and leaves any other text for the store's check.

#include "core/config/cfg_table_page.h"

class TCfgWebEthernetPage : public TCfgTablePageModel {
    Q_OBJECT
public:
    enum TField : int { fAutoDetect, fCount, fAlwaysConnect, fIdleTimeSelect, fIdleTime };
    static constexpr int kMinIdleTime = 60;
    static constexpr int kMaxIdleTime = 60000;

    explicit TCfgWebEthernetPage(const TDeviceInfo& host, QObject* parent = nullptr);

    bool FixedAddressesShown() const { return !Checked(fAutoDetect); }

    // TFormAddrEdit's OK: empty when the address can be taken, else "Mac Address is Empty" or
    // "Invalid Mac Address!".
    static QString CheckEdit(const QString& mac);
    // acAddrEdit, and acAddrClear (00:00:00:00:00:00; an address already clear stays
    // unmodified).
    void EditRow(int row, const QString& mac);
    void ClearRow(int row);

    // medtIdleTimeExit: a number (blanks around it; empty is 0) becomes its value within
    // 60..60000; another text stays as it is and never raises here.
    void LeaveIdleTime();

    TCfgPageJob StoreJob() override;
    // A file with fewer fixed addresses than the device held at the last load gives the
    // rows after them as 00:00:00:00:00:00, so that a store clears the device's old ones.
    bool ImportFromFile(const TProfileFile& file) override;

protected:
    QStringList RowFromMibs(const TMibArray& row) const override;
    void RowToMibs(const QStringList& texts, TMibArray& row) const override;
    QString RowKey(int index) const override { return QStringLiteral("Addr %1").arg(index); }
    QString RowSection() const override { return QStringLiteral("WEP"); }
    int ImportRowCount(const TProfileFile& file) const override;
    QString ImportRowDefault() const override;

    void AfterFill() override;
    void AfterImport() override;
    void FieldEdited(int index) override;
    void UpdateRules() override;
    void CheckPage() const override;
    void BeforeStore(TMibArray& write) const override;

private:
    // The idle time a store writes: 0 for "Always Connect".
    int IdleTimeValue() const;
};
