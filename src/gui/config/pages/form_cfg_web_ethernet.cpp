/*
 * Builds the Ethernet page: an auto-detect check box, a fixed-address panel holding a row list
 * with edit and clear actions, and a choice between always connecting and an idle time entered in
 * a digits-only box. The panel's visibility follows the model's FixedAddressesShown and is read
 * again on every FieldsChanged signal. An event filter on the idle-time box calls the model's
 * LeaveIdleTime when focus moves away within the window, unless the page is loading. Address edits
 * run through a modal TFormAddrEdit guarded by m_editing.
 */
#include "gui/config/pages/form_cfg_web_ethernet.h"

#include "core/config/cfg_web_ethernet_page.h"
#include "gui/app/dialog_services.h"
#include "gui/config/cfg_page_binder.h"
#include "gui/config/cfg_row_list.h"
#include "gui/config/form_cfg_parent.h"
#include "gui/config/pages/form_addr_edit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QTableView>
#include <QVBoxLayout>

TFormCfgWebEthernet::TFormCfgWebEthernet(QWidget* dialog, bool sharesManager,
                                         const TDeviceInfo& hostInfo, QWidget* sheet,
                                         TCfgWebEthernetPage& model)
    : TFormCfgChild(dialog, sharesManager, hostInfo, sheet, model), m_page(model) {
    setObjectName(QStringLiteral("TFormCfgWebEthernet"));
    setWindowTitle(QStringLiteral("Ethernet"));
    InitPage();
}

void TFormCfgWebEthernet::InitPage() {
    auto label = [this](const char* name, const QString& text, QWidget* parent) {
        auto* widget = new QLabel(text, parent);
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    Label3 = label("Label3", QStringLiteral("Mode :"), this);
    chkAutoDetect = new QCheckBox(QStringLiteral("&Auto Detect"), this);
    chkAutoDetect->setObjectName(QStringLiteral("chkAutoDetect"));

    pnlFixedAddr = new QFrame(this);
    pnlFixedAddr->setObjectName(QStringLiteral("pnlFixedAddr"));
    pnlFixedAddr->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    Panel1 = label("Panel1", QStringLiteral("Fixed Address"), pnlFixedAddr);
    Panel1->setAlignment(Qt::AlignCenter);
    // A horizontal row list placed inside the fixed-address panel, under the centered "Fixed
    // Address" caption.
    AddressList =
        new TCfgRowList(m_page, QStringLiteral("lvMacAddress"), QStringLiteral("ToolBar1"),
                        QStringLiteral("ppmFixedAddr"), Qt::Horizontal, pnlFixedAddr);
    lvMacAddress = AddressList->View;
    lvMacAddress->setFrameShape(QFrame::NoFrame);
    // Columns keep fixed widths and the last one does not stretch, so the 200-pixel address column
    // keeps its size.
    lvMacAddress->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lvMacAddress->horizontalHeader()->setStretchLastSection(false);
    lvMacAddress->setColumnWidth(0, 200);
    ToolBar1 = AddressList->ToolBar;
    ppmFixedAddr = AddressList->Menu;
    acAddrEdit = AddressList->AddAction(
        QStringLiteral("acAddrEdit"), QStringLiteral("&Edit Address"),
        QStringLiteral("Edit Address"), true, [this] { acAddrEditExecute(); });
    acAddrClear = AddressList->AddAction(
        QStringLiteral("acAddrClear"), QStringLiteral("&Clear Address"),
        QStringLiteral("Clear Address"), true, [this] { acAddrClearExecute(); });
    AddressList->SetOpenAction(acAddrEdit);
    AddressList->SetDeleteAction(acAddrClear);
    auto* fixed = new QVBoxLayout(pnlFixedAddr);
    fixed->addWidget(Panel1);
    fixed->addWidget(AddressList, 1);

    Label2 = label("Label2", QStringLiteral("Idle Time :"), this);
    rdoAlwaysConnect = new QRadioButton(QStringLiteral("Always &Connect"), this);
    rdoAlwaysConnect->setObjectName(QStringLiteral("rdoAlwaysConnect"));
    rdoIdleTime = new QRadioButton(QStringLiteral("&Idle Time : "), this);
    rdoIdleTime->setObjectName(QStringLiteral("rdoIdleTime"));
    medtIdleTime = new QLineEdit(this);
    medtIdleTime->setObjectName(QStringLiteral("medtIdleTime"));
    // Up to five digits.
    medtIdleTime->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), this));
    // Room for six digit widths plus 16 pixels for frame and margins.
    medtIdleTime->setMaximumWidth(medtIdleTime->fontMetrics().horizontalAdvance("000000") + 16);
    // Lets this page's eventFilter see the box's focus-out events.
    medtIdleTime->installEventFilter(this);
    Label1 = label("Label1", QStringLiteral("sec"), this);
    lbIdletimeMemo = label("lbIdletimeMemo", QStringLiteral(" ( 60 .. 60000 )"), this);

    // Column 0 holds the row captions and columns 1..4 the controls. Column 4 and row 1, which
    // holds the fixed-address panel, take the spare width and height.
    auto* grid = new QGridLayout(this);
    grid->addWidget(Label3, 0, 0);
    grid->addWidget(chkAutoDetect, 0, 1, 1, 4);
    grid->addWidget(pnlFixedAddr, 1, 1, 1, 4);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(rdoAlwaysConnect, 2, 1, 1, 4);
    grid->addWidget(rdoIdleTime, 3, 1);
    grid->addWidget(medtIdleTime, 3, 2);
    grid->addWidget(Label1, 3, 3);
    grid->addWidget(lbIdletimeMemo, 3, 4);
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(1, 1);

    // The radio pair is one choice: "Idle Time" (id 1) or "Always Connect" (id 0); the model
    // keeps its two keys in line.
    auto* connection = new QButtonGroup(this);
    connection->addButton(rdoAlwaysConnect, 0);
    connection->addButton(rdoIdleTime, 1);
    TCfgPageBinder& binder = Binder();
    binder.Bind(QStringLiteral("Auto Detect"), chkAutoDetect);
    binder.Bind(QStringLiteral("Idle Time Select"), connection);
    binder.Bind(QStringLiteral("Idle Time Value"), medtIdleTime);

    // The connection is made before the first call, so later model changes keep the panel in step;
    // the direct call sets the starting state.
    connect(&m_page, &TCfgPageModel::FieldsChanged, this, &TFormCfgWebEthernet::UpdateFixedPanel);
    UpdateFixedPanel();
}

// Calls setVisible only when the state has to change. For example, a hidden panel with shown true
// is shown, and a visible panel with shown false is hidden.
void TFormCfgWebEthernet::UpdateFixedPanel() {
    const bool shown = m_page.FixedAddressesShown();
    if (pnlFixedAddr->isHidden() == shown)
        pnlFixedAddr->setVisible(shown);
}

// The editor starts from the address text in column 0 of the selected row. An accepted address
// goes through EditRow and the row is selected again.
void TFormCfgWebEthernet::acAddrEditExecute() {
    const int row = AddressList->SelectedRow();
    if (row < 0 || m_editing || !OwnerDialog)
        return;
    const QScopedValueRollback editing(m_editing, true);
    TFormAddrEdit editor(OwnerDialog->Services(), this);
    editor.SetAddress(m_page.Cell(row, 0));
    if (OwnerDialog->Services().ExecDialog(editor) != QDialog::Accepted)
        return;
    m_page.EditRow(row, editor.Address());
    AddressList->SelectRow(row);
}

// Clears the selected row at once; a negative row means nothing is selected and is ignored.
void TFormCfgWebEthernet::acAddrClearExecute() {
    const int row = AddressList->SelectedRow();
    if (row >= 0)
        m_page.ClearRow(row);
}

// While Loading() is true, leaving the box does nothing.
void TFormCfgWebEthernet::medtIdleTimeExit() {
    if (!Loading())
        m_page.LeaveIdleTime();
}

// Any other focus-out, such as Tab (TabFocusReason) or a mouse click elsewhere in the window,
// counts as leaving the box. The event is always passed on to the base filter, so it is never
// swallowed here.
bool TFormCfgWebEthernet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == medtIdleTime && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window (or a menu) took the focus: the box was not left.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            medtIdleTimeExit();
    }
    return TFormCfgChild::eventFilter(watched, event);
}
