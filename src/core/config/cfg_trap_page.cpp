#include "core/config/cfg_trap_page.h"

#include "core/config/profile_file.h"
#include "core/snmp/mib_tables.h"

namespace {

const QString kNoReceiver = QStringLiteral("0.0.0.0");

} // namespace

TCfgTrapPage::TCfgTrapPage(const TDeviceInfo& host, QObject* parent)
    : TCfgTablePageModel(
          host, QStringLiteral("Trap Server"), DeviceMibs(TrapServerColumnMibs, host.ProductType),
          {QStringLiteral("Trap Server"), QStringLiteral("Port Type")}, false, parent) {}

QString TCfgTrapPage::PortText(const QString& address, int portType) {
    if (address == kNoReceiver || portType < 0 || portType > 1)
        return {};
    return PortTypeTexts().at(portType);
}

TCfgTrapPage::TEdit TCfgTrapPage::EditOfRow(const QStringList& row) {
    TEdit edit;
    quint32 address = 0;
    ParseIpAddressText(row.value(colTrapServer), address);
    edit.Address = IpAddressText(address);
    edit.PortType = row.value(colPortType) == PortTypeTexts().at(1) ? 1 : 0;
    return edit;
}

QStringList TCfgTrapPage::RowOfEdit(const TEdit& edit) {
    quint32 address = 0;
    ParseIpAddressText(edit.Address, address);
    const QString text = IpAddressText(address);
    return {text, PortText(text, edit.PortType)};
}

void TCfgTrapPage::EditRow(int row, const TEdit& edit) {
    SetRow(row, RowOfEdit(edit));
}

void TCfgTrapPage::ClearRow(int row) {
    SetRow(row, {kNoReceiver, QString()});
}

QStringList TCfgTrapPage::RowFromMibs(const TMibArray& row) const {
    const QString address = MibText(row[0]);
    return {address, PortText(address, MibInteger(row[1]))};
}

void TCfgTrapPage::RowToMibs(const QStringList& texts, TMibArray& row) const {
    const QString addressText = texts.value(colTrapServer);
    quint32 address = 0;
    // Blank text is not parsed, so address stays 0 and the row stores IpAddressText(0); only
    // non-blank text that fails to parse refuses the store.
    if (!addressText.trimmed().isEmpty() && !ParseIpAddressText(addressText, address))
        throw EConvertError(QStringLiteral("\"%1\" is not a valid IP address").arg(addressText));
    row[0].Value = IpAddressText(address);
    // Without a port text (no receiver, a cleared row) the port type is 0.
    row[1].Value = texts.value(colPortType) == PortTypeTexts().at(1) ? QStringLiteral("1")
                                                                     : QStringLiteral("0");
}

void TCfgTrapPage::ExportToFile(TProfileFile& file) const {
    file.EraseSection(Section());
    TCfgTablePageModel::ExportToFile(file);
}
