#pragma once
// A page that has its tab and its section name and loads, stores, exports and imports nothing
// (it never becomes modified). Every page of the three dialogs has its own model now; this one
// stays for windows that show a tab without a page.

#include "core/config/cfg_page_model.h"

class TCfgPlaceholderPage : public TCfgPageModel {
    Q_OBJECT
public:
    TCfgPlaceholderPage(const TDeviceInfo& host, const QString& section, QObject* parent = nullptr)
        : TCfgPageModel(host, section, parent) {}

    TCfgPageJob LoadJob() override { return {}; }
    TCfgPageJob StoreJob() override { return {}; }
    void ExportToFile(TProfileFile& /*file*/) const override {}
    bool ImportFromFile(const TProfileFile& /*file*/) override { return false; }
};
