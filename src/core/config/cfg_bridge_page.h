#pragma once
// The Bridge mode page (TFormCfgBridge, tab "Bridge Mode") and the Bridge's advanced page
// (TFormCfgBridgeAdvanced, "Advanced").
//
// Bridge mode: the wireless bridge's link partner. The page is laid out for point to point
// (one peer address) and point to multipoint (six addresses), but only point to point is
// offered: the multipoint controls stay hidden, the mode box is checked and disabled, and the
// mode is always written as point to point ("Bridge Mode" 0, "Private" 1). An imported mode
// other than point to point is ignored, so the page never ends in a mode the operator could
// not leave. The six addresses are read, written and kept in the file as they are.
// A box holding a group (multicast) address is refused: by GroupAddressError when the operator
// leaves the box, and again by the store's check (for the boxes the operator can edit).
// Section "Bridge".
//
// Advanced: RTS threshold (0..2347), fragmentation threshold (256..2346), both shown and
// stored within their ranges, and "Bridges Never Expired". Section "Advanced".

#include "core/config/cfg_page_model.h"

class TCfgBridgePage : public TCfgPageModel {
    Q_OBJECT
public:
    enum TField : int {
        fPointToPoint,      // rdoPTP: always checked, disabled
        fPointToMultipoint, // rdoPTM: hidden
        fPeer,              // medtPeerBridge
        fAddress1,          // medtMac1 .. medtMac6
    };
    static constexpr int kAddresses = 6;

    explicit TCfgBridgePage(const TDeviceInfo& host, QObject* parent = nullptr);

    static int AddressField(int box) { return fAddress1 + box; }
    // The exit check of the seven MAC boxes (medtPeerBridgeExit): "Invalid Mac Address!" for a
    // group address, else empty. The window calls it when the focus leaves a box for another
    // control of the page (not for Cancel, not out of the dialog) and never while its own
    // error box is shown.
    static QString GroupAddressError(const QString& text);

protected:
    void AfterFill() override;
    void BeforeStore(TMibArray& write) const override;
    void UpdateRules() override;
    void CheckPage() const override;
};

class TCfgBridgeAdvancedPage : public TCfgPageModel {
    Q_OBJECT
public:
    enum TField : int { fRtsThreshold, fFragmentThreshold, fNeverExpired };

    explicit TCfgBridgeAdvancedPage(const TDeviceInfo& host, QObject* parent = nullptr);

    // The track bar position of a threshold (its text, always a number within the field's
    // range: a load, an import and an edit keep it so).
    int TrackPosition(int index) const;

protected:
    void AfterFill() override { ClampThresholds(); }
    void AfterImport() override { ClampThresholds(); }
    void FieldEdited(int /*index*/) override { ClampThresholds(); }

private:
    void ClampThresholds();
};
