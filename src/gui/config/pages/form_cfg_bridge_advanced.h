#pragma once
// The Bridge's advanced page (TFormCfgBridgeAdvanced, "Advanced"): RTS threshold and
// fragmentation threshold, each a track bar with a read-only box that shows its position (both
// bound to the same field), and "Bridges Never Expired". Model: TCfgBridgeAdvancedPage.

#include "gui/config/form_cfg_child.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;
class TCfgBridgeAdvancedPage;

class TFormCfgBridgeAdvanced : public TFormCfgChild {
    Q_OBJECT
public:
    TFormCfgBridgeAdvanced(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                           QWidget* sheet, TCfgBridgeAdvancedPage& model);

    void InitPage() override;

    QGroupBox* GroupBox2 = nullptr;
    QLabel* lbRTSThreshold = nullptr;
    QSlider* trkRTS = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edtRTS = nullptr;
    QLabel* lbFragment = nullptr;
    QSlider* trkFragment = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edtFragment = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* chkNeverExpired = nullptr;
};
