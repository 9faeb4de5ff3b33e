// libFuzzer target: arbitrary bytes as a configuration file (.cfg) imported as the dialogs
// import it, into the dialogs its header names: the profile reader, the header check, then
// every page model's import (each page loaded first from plausible device values, table pages
// with rows). What the file does must be all or nothing, and what was accepted must go out
// again:
//   - a refused import leaves every page as it was (fields, rows, Modified);
//   - an accepted one is checked as a store would check it (a refusal is fine, a crash not),
//     exported, and that export imports again into fresh pages, whose export is the same;
//   - the reader and the difference listing take any file.

#include "core/common/error.h"
#include "core/config/cfg_dialog_model.h"
#include "core/config/cfg_page_model.h"
#include "core/config/cfg_table_page.h"
#include "core/config/config_diff.h"
#include "core/config/profile_file.h"
#include "core/snmp/mib_tables.h"

#include <QByteArray>
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct TKind {
    uint8_t ProductType;
    int32_t Features;
};

// Every dialog, with and without its optional pages and fields.
const TKind kKinds[] = {{ptLX310, ftMacAccess | ftDhcpClient | ftAgingTimer | ftNewWep},
                        {ptLX310, 0},
                        {ptLX4810, ftMacAccess | ftNewWep},
                        {ptBridge, 0x1A0},
                        {ptWEB, 0x1A0}};

void Fail(const char* what) {
    std::fprintf(stderr, "configuration file: %s\n", what);
    std::abort();
}

// A device's value for a variable, good enough for every page to load.
QVariant DeviceValue(const TMib& mib) {
    if (mib.Name.contains(QLatin1String("Address")) || mib.Name.contains(QLatin1String("Mask")) ||
        mib.Name.contains(QLatin1String("Gateway")) || mib.Name == QLatin1String("Trap Server"))
        return QStringLiteral("10.0.0.1");
    switch (mib.MibType) {
    case mibMacAddress:
        return QByteArray::fromHex("020000000001");
    case mibSixMacs:
        return QByteArray(36, '\x02');
    case mibRateMask:
        return QByteArray("\x0f\x00\x00\x00", 4);
    case mibDomainList:
        return QByteArray("\x01\x00\x10\x20\x00\x00\x00\x00", 8);
    case mibOctetString:
        return QStringLiteral("dev");
    case mibIpAddress:
        return QStringLiteral("10.0.0.1");
    default:
        return mib.Name == QLatin1String("Channel List") ? QStringLiteral("2047")
                                                         : QStringLiteral("1");
    }
}

// Loads every page from device values (four rows for table pages: the SNMP access and trap
// server tables of a device have four).
void LoadPages(TCfgDialogModel& model) {
    for (int i = 0; i < model.PageCount(); ++i) {
        TCfgPageModel* page = model.Page(i);
        if (auto* table = dynamic_cast<TCfgTablePageModel*>(page)) {
            TMibRows rows;
            for (int r = 0; r < 4; ++r) {
                TMibArray row = table->Columns();
                for (TMib& mib : row)
                    mib.Value = DeviceValue(mib);
                rows.append(row);
            }
            table->ShowReadRows(rows);
        }
        QList<TMibArray> reads = page->ReadArrays();
        for (TMibArray& mibs : reads)
            for (TMib& mib : mibs)
                mib.Value = DeviceValue(mib);
        page->ShowReadValues(reads);
    }
}

// What a page holds: its fields, its rows and Modified.
QByteArray PageState(const TCfgPageModel& page) {
    QByteArray state = page.Modified() ? "M" : "-";
    for (int i = 0; i < page.FieldCount(); ++i) {
        const TCfgFieldState& field = page.State(i);
        state += field.Text.toUtf8() + '\x1f' + QByteArray::number(field.Position) +
                 (field.Checked ? "c" : "u") + '\x1e';
    }
    if (const auto* table = dynamic_cast<const TCfgTablePageModel*>(&page))
        for (int r = 0; r < table->RowCount(); ++r)
            state += table->Row(r).join(u'\x1f').toUtf8() + '\x1d';
    return state;
}

QByteArray ModelState(const TCfgDialogModel& model) {
    QByteArray state;
    for (int i = 0; i < model.PageCount(); ++i)
        state += PageState(*model.Page(i)) + '\n';
    return state;
}

const TCfgPageLoader kLoaded = [](int) { return true; };

// Imports `file` into fresh, loaded pages of `kind`; false when the import was refused.
bool Import(TCfgDialogModel& model, const TProfileFile& file) {
    const QList<bool> all(model.PageCount(), true);
    try {
        model.ImportPages(file, all, kLoaded);
        return true;
    } catch (const EError&) {
        return false;
    }
}

QByteArray Export(TCfgDialogModel& model) {
    TProfileFile out;
    model.ExportPages(out, kLoaded);
    return out.Data();
}

void ImportAs(const TKind& kind, const TProfileFile& file) {
    TDeviceInfo host;
    host.Address = QStringLiteral("127.0.0.1");
    host.DeviceName = QStringLiteral("fuzz");
    host.ProductType = kind.ProductType;
    host.Features = kind.Features;
    host.Status = hsOnline;
    const TCfgDialogInfo* dialog = CfgDialogFor(host.ProductType);

    TCfgDialogModel model(*dialog, host);
    LoadPages(model);
    const QByteArray before = ModelState(model);
    if (!Import(model, file)) {
        if (ModelState(model) != before)
            Fail("a refused import changed a page");
        return;
    }
    // What a store would check first: a refusal is an answer, anything else a fault.
    (void)model.RefusedPages();

    const QByteArray exported = Export(model);
    TProfileFile again;
    again.SetData(exported);
    TCfgDialogModel second(*dialog, host);
    LoadPages(second);
    if (!Import(second, again))
        Fail("an accepted import does not import again once exported");
    const QByteArray exportedAgain = Export(second);
    if (exportedAgain != exported) {
        // The first line that differs, for the report.
        const QList<QByteArray> a = exported.split('\n');
        const QList<QByteArray> b = exportedAgain.split('\n');
        for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
            if (a.value(i) != b.value(i)) {
                std::fprintf(stderr, "line %lld: \"%s\" then \"%s\"\n", static_cast<long long>(i),
                             a.value(i).trimmed().constData(), b.value(i).trimmed().constData());
                break;
            }
        Fail("a second export differs from the first");
    }
    (void)DiffConfigFiles(file, again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TProfileFile file;
    file.SetData(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    // The reader on its own: every section and key of any file.
    for (const QString& section : file.Sections())
        for (const QString& key : file.Keys(section)) {
            (void)file.ReadString(section, key, {});
            (void)file.ReadInteger(section, key, 0);
        }
    // The header decides which dialog takes the file: the kinds it names go the whole way,
    // and one other kind must refuse it without a change.
    const QString device = file.ReadString(QStringLiteral("Header"), QStringLiteral("Device"), {});
    bool refusedOnce = false;
    for (const TKind& kind : kKinds) {
        const bool named = device.toUpper() == ProductTypeName(kind.ProductType).toUpper();
        if (named || !refusedOnce)
            ImportAs(kind, file);
        refusedOnce = refusedOnce || !named;
    }
    return 0;
}
