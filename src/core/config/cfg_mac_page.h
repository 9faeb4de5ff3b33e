#pragma once
// The MAC access control page (TFormCfgMac, "Mac Access Ctrls"): the access option and the
// access point's list of station MAC addresses, each enabled or not and with a short
// identification. Section "Mac Access Ctrls", erased before it is written.
//
// A load reads "Count" and "Option", then walks the list and shows only the entries whose
// index is at most "Count" (entries beyond it stay on the device after a shrink and mean
// nothing). A store writes the rows five per SetRequest, then "Count", then "Option", each in
// its own request. Loads of 6 entries or more and stores of more than 5 show the progress
// panel ("Reading the MAC Access List ... ", "Updating the MAC Access List ... ").
//
// One entry is edited in TFormMacNewEdit: EntryOfRow gives the dialog's values for a row,
// CheckEntry is the dialog's OK check, AddEntry / EditEntry / DeleteEntry are the page's
// acMacNew / acMacEdit / acMacDelete.

#include "core/config/cfg_table_page.h"

class TCfgMacPage : public TCfgTablePageModel {
    Q_OBJECT
public:
    enum TField : int { fAccessOption, fCount };
    enum TColumn : int { colStatus, colMacAddress, colIdentification };
    // What the operator may type as identification (edtComment).
    static constexpr int kCommentLength = 7;
    // Transfers of more rows than this show the progress panel.
    static constexpr int kPanelRows = 5;

    // One entry as TFormMacNewEdit holds it.
    struct TEntry {
        bool NotUse = false; // "Not Use": the entry is disabled
        QString Mac;         // the masked edit's text
        QString Comment;
    };

    explicit TCfgMacPage(const TDeviceInfo& host, QObject* parent = nullptr);

    static QString EnableText() { return QStringLiteral("Enable"); }
    static QString DisableText() { return QStringLiteral("Disable"); }

    static TEntry EntryOfRow(const QStringList& row);
    static QStringList RowOfEntry(const TEntry& entry);
    // TFormMacNewEdit's OK: empty when the entry can be taken, else the refusal's text
    // ("Mac Address is Empty", "Invalid Mac Address!").
    static QString CheckEntry(const TEntry& entry);

    // acMacNew: appends the entry. acMacEdit: replaces row `row`. Both mark the page modified.
    void AddEntry(const TEntry& entry);
    void EditEntry(int row, const TEntry& entry);
    // acMacDelete: removes row `row`; returns the row to select afterwards (the entry that
    // followed it), -1 when none followed.
    int DeleteEntry(int row);

    TCfgPageJob LoadJob() override;
    TCfgPageJob StoreJob() override;
    void ExportToFile(TProfileFile& file) const override;

protected:
    QStringList RowFromMibs(const TMibArray& row) const override;
    void RowToMibs(const QStringList& texts, TMibArray& row) const override;
    QString RowKey(int index) const override { return QStringLiteral("Mac %1").arg(index); }
    int ImportRowCount(const TProfileFile& file) const override;
    bool SkipEmptyRowKeys() const override { return true; }
};
