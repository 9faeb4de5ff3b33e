#pragma once
// The filter page (TFormCfgFilter, "Filter"): one check box per protocol family of the
// device's protocol filter. A variable of 1 shows its box checked, any other value unchecked;
// a checked box writes 1, an unchecked one 2. Section "Filter", one Boolean key per box,
// named as the box ("IP", "IPX", "NetBEUI", "Apple Talk", "Other Protocols",
// "Internet Multicast Frame").

#include "core/config/cfg_page_model.h"

class TCfgFilterPage : public TCfgPageModel {
    Q_OBJECT
public:
    enum TField : int { fIP, fIPX, fNetBEUI, fAppleTalk, fOtherProtocols, fMulticast };
    static constexpr int kBoxes = 6;

    explicit TCfgFilterPage(const TDeviceInfo& host, QObject* parent = nullptr);
};
