#pragma once
// The Encryption page (TFormCfgWep): WEP method, default key and the key bytes, typed box by
// box (two hexadecimal digits each) or generated from a passphrase. Section "WEP".
//
// Keys are never read from the device: after a load every box shows "**" (unknown). A store
// writes the keys the operator typed, generated or imported; a key whose boxes all show "**"
// is not written (the device keeps it), a key typed only in part is refused. With WEP
// disabled the four keys are written as zero bytes. The key bytes are secrets (no message or
// listing of differences prints them). The passphrase never leaves the page: it is neither
// exported nor part of any message.

#include "core/config/cfg_page_model.h"

class TCfgWepPage : public TCfgPageModel {
    Q_OBJECT
public:
    static constexpr int kKeyBoxes = 20;
    enum TField : int {
        fMethod,
        fDefault,
        fKey0, // boxes 0..19: "Key 0" .. "Key 19"
        fPassphrase = fKey0 + kKeyBoxes,
    };
    // Method positions.
    enum TMethod : int { wmDisabled = 0, wm40Bit = 1, wm128Bit = 2 };

    explicit TCfgWepPage(const TDeviceInfo& host, QObject* parent = nullptr);

    static int KeyField(int box) { return fKey0 + box; }
    static QString UnknownByte() { return QStringLiteral("**"); }

    // The Generate button is enabled exactly when the passphrase is not empty.
    bool CanGenerate() const { return !Text(fPassphrase).isEmpty(); }
    // Fills the boxes from the passphrase (40-bit: all 20; 128-bit: boxes 0..12) and marks
    // the page modified. Nothing happens without a passphrase.
    void GenerateKeys();

    // The store, then a load: the boxes go back to "**" and Modified is cleared.
    TCfgPageJob StoreJob() override;

protected:
    void AfterFill() override;
    void BeforeStore(TMibArray& write) const override;
    void AfterImport() override;
    void FieldEdited(int index) override;
    void UpdateRules() override;
    void CheckPage() const override;

private:
    void ApplyKeyState();
    // The key groups the method writes: first box and number of boxes of each.
    QList<QPair<int, int>> KeyGroups() const;
};
