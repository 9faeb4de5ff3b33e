/*
 * Builds the TFTP page: one device MIB array serves as both the read array and the write array,
 * and the two fields bind to its "Private Transfer" and "Time Out" entries by name.
 */
#include "core/config/cfg_tftp_page.h"

#include "core/snmp/mib_tables.h"

TCfgTftpPage::TCfgTftpPage(const TDeviceInfo& host, QObject* parent)
    : TCfgPageModel(host, QStringLiteral("TFTP"), parent) {
    const TMibArray mibs = DeviceMibs(TftpMibs, host.ProductType);
    AddReadArray(mibs);
    SetWriteArray(mibs);

    TCfgField privateTransfer = CfgField(QStringLiteral("Private Transfer"), TCfgFieldKind::Check);
    privateTransfer.ReadMib = privateTransfer.WriteMib = QStringLiteral("Private Transfer");
    privateTransfer.ImportDefault = QStringLiteral("0");
    AddField(privateTransfer);

    TCfgField timeOut = CfgField(QStringLiteral("Time Out"), TCfgFieldKind::Number);
    timeOut.ReadMib = timeOut.WriteMib = QStringLiteral("Time Out");
    timeOut.Min = 3;
    timeOut.Max = 255;
    // An empty time-out text stores 3, the lowest allowed value; three characters are enough for
    // 255.
    timeOut.EmptyValue = 3;
    timeOut.MaxLength = 3;
    timeOut.ImportDefault = QStringLiteral("3");
    AddField(timeOut, CfgState(QStringLiteral("3")));
}
