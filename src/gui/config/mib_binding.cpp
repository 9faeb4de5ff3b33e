/*
 * Moves values between Qt controls and MIB variables and provides the list-view row helpers.
 * Writes go through StoreValue and reads through ReadValue, which use the optional converter or
 * else the value directly. Byte-array values are shown as Latin-1 text. Combo boxes map a row
 * number to the table's Index code and back, address controls parse and format dotted IPv4 text,
 * and list views hold one TMibArray per top-level item, with the sub-item count recorded in the
 * item's data.
 */
#include "gui/config/mib_binding.h"

#include "core/common/ipv4.h"
#include "gui/controls/ph_ip_address.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <algorithm>

namespace {

// How many sub-items SetListItemText gave the item (a tree item keeps column data it once
// had, so the count is recorded).
constexpr int kSubItemCountRole = Qt::UserRole + 0x5E3;

void StoreValue(TMib& mib, const QVariant& value, const TMibWriteConverter& convert) {
    if (convert)
        convert(mib, value);
    else
        mib.Value = value;
}

QVariant ReadValue(const TMib& mib, const TMibReadConverter& convert) {
    return convert ? convert(mib) : mib.Value;
}

QString VariantText(const QVariant& value) {
    // Byte arrays are decoded as Latin-1, so each byte becomes one character, rather than going
    // through QVariant's own string conversion.
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray());
    return value.toString();
}

int VariantInt(const QVariant& value) {
    bool ok = false;
    // The text form is tried first, so a value held as text such as " 5 " is trimmed to "5" and
    // gives 5. If that fails, QVariant::toInt is used, which gives 0 for anything it cannot
    // convert.
    const int number = VariantText(value).trimmed().toInt(&ok);
    return ok ? number : value.toInt();
}

void SetAddressText(const QString& text, TphIPAddress* ip) {
    const std::optional<uint32_t> address = ParseIpv4(text);
    // For invalid text, fewer than four dot-separated parts give EListError with the part count
    // ("10.0" gives 2), and four or more parts give EConvertError with the text. In both cases no
    // field has been touched yet.
    if (!address) {
        QStringList parts;
        SplitText(parts, text, QStringLiteral("."));
        if (parts.size() < 4)
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(parts.size()));
        throw EConvertError(QStringLiteral("'%1' is not a valid IP address").arg(text));
    }
    const std::array<uint8_t, 4> fields = Ipv4Fields(*address);
    for (int i = 0; i < 4; ++i)
        ip->SetField(i, fields[static_cast<size_t>(i)]);
}

} // namespace

TMibWriteConverter MibParseConverter() {
    // The variant is turned into text first, so numbers and byte arrays alike reach MibParseValue
    // as strings.
    return [](TMib& mib, const QVariant& value) { MibParseValue(mib, VariantText(value)); };
}

void EditToMib(const QLineEdit* edit, TMib& mib, const TMibWriteConverter& convert) {
    StoreValue(mib, edit->text(), convert);
}

void MaskEditToMib(const QLineEdit* maskEdit, TMib& mib, const TMibWriteConverter& convert) {
    StoreValue(mib, maskEdit->text(), convert);
}

void CheckBoxToMib(const QCheckBox* checkBox, TMib& mib, const TMibWriteConverter& convert) {
    // Without a converter, the state is stored as the integer 1 or 0, which MibToCheckBox reads
    // back through VariantInt.
    if (convert)
        convert(mib, checkBox->isChecked());
    else
        mib.Value = checkBox->isChecked() ? 1 : 0;
}

void ComboBoxToMib(const QComboBox* combo, TMib& mib, const TIndexNameAry& table,
                   const TMibWriteConverter& convert, int high) {
    const int row = combo->currentIndex();
    // The check rejects no selection (-1) and any row past high or past the table. For example,
    // with high 2 and a table of five rows, row 3 throws.
    if (row < 0 || row > high || row >= table.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(row));
    // What is stored is the table's code for the row, not the row number.
    StoreValue(mib, table[row].Index, convert);
}

void IPAddressToMib(const TphIPAddress* ip, TMib& mib) {
    mib.Value = IPAddressToText(ip);
}

void MibToEdit(QLineEdit* edit, const TMib& mib, const TMibReadConverter& convert) {
    edit->setText(VariantText(ReadValue(mib, convert)));
}

void MibToMaskEdit(QLineEdit* maskEdit, const TMib& mib, const TMibReadConverter& convert) {
    maskEdit->setText(VariantText(ReadValue(mib, convert)));
}

void MibToCheckBox(QCheckBox* checkBox, const TMib& mib, const TMibReadConverter& convert) {
    if (convert)
        checkBox->setChecked(convert(mib).toBool());
    else
        checkBox->setChecked(VariantInt(mib.Value) != 0);
}

void MibToComboBox(QComboBox* combo, const TMib& mib, const TIndexNameAry& table,
                   const TMibReadConverter& convert, int high) {
    // When several rows carry the value's code, the last of them is selected, because the loop
    // does not stop at the first match.
    combo->setCurrentIndex(0);
    const int value = VariantInt(ReadValue(mib, convert));
    for (int row = 0; row <= high && row < table.size(); ++row)
        if (table[row].Index == value)
            combo->setCurrentIndex(row);
}

void MibToIPAddress(TphIPAddress* ip, const TMib& mib) {
    SetAddressText(VariantText(mib.Value), ip);
}

void FillComboBox(QComboBox* combo, const TIndexNameAry& table, int high) {
    // The loop stops at high or at the table's end, whichever comes first, so combo rows line up
    // with table rows only when the combo started empty.
    for (int row = 0; row <= high && row < table.size(); ++row)
        combo->addItem(table[row].Name);
    combo->setCurrentIndex(0);
}

QString IPAddressToText(const TphIPAddress* ip) {
    return FormatIpv4({ip->Field1(), ip->Field2(), ip->Field3(), ip->Field4()});
}

void TextToIPAddress(const QString& text, TphIPAddress* ip) {
    SetAddressText(text, ip);
}

void ListViewToMibList(const QTreeWidget* listView, TMibRows& rows, const TMibArray& templ,
                       const TFillRow& fillRow) {
    rows.clear();
    for (int i = 0; i < listView->topLevelItemCount(); ++i) {
        // Each row starts from CopyMibs of the template up to High(templ), and the callback then
        // fills it from the item; without a callback the row keeps the template's values.
        TMibArray mibs = CopyMibs(templ, High(templ));
        if (fillRow)
            fillRow(mibs, listView->topLevelItem(i));
        rows.append(std::move(mibs));
    }
}

void MibListToListView(QTreeWidget* listView, const TMibRows& rows, const TFillItem& fillItem) {
    listView->clear();
    for (const TMibArray& mibs : rows) {
        // Items are added in row order; with no callback they stay blank.
        auto* item = new QTreeWidgetItem(listView);
        if (fillItem)
            fillItem(mibs, item);
    }
}

void SetListItemText(QTreeWidgetItem* item, const QString& text, int columnCount, QChar separator) {
    QStringList parts;
    SplitText(parts, text, QString(separator));
    // The old count is read before any text is overwritten so that surplus old columns get
    // cleared. For example, with 3 old sub-items and columnCount 2, subItems is 1: column 1 gets
    // part 1, and columns 2 and 3 are emptied.
    const int oldSubItems = SubItemCount(item);
    item->setText(0, parts.value(0));
    const int subItems = std::max(0, columnCount - 1);
    for (int k = 1; k <= std::max(subItems, oldSubItems); ++k)
        item->setText(k, k <= subItems ? parts.value(k) : QString());
    // Recording the count keeps GetListItemText from including the emptied columns, since a tree
    // item's columnCount does not shrink when its texts are cleared.
    item->setData(0, kSubItemCountRole, subItems);
}

int SubItemCount(const QTreeWidgetItem* item) {
    const QVariant recorded = item->data(0, kSubItemCountRole);
    if (recorded.isValid())
        return recorded.toInt();
    // Items that never went through SetListItemText fall back to their column count minus the
    // caption column.
    return std::max(0, item->columnCount() - 1);
}

QString GetListItemText(const QTreeWidgetItem* item, QChar separator) {
    QString text = item->text(0);
    const int subItems = SubItemCount(item);
    // For example, caption "a", sub-items "b" and "c", and separator ';' give "a;b;c".
    for (int k = 1; k <= subItems; ++k)
        text += separator + item->text(k);
    return text;
}

int CompareListItems(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2, int column) {
    return CompareListTexts(item1->text(column), item2->text(column));
}

void SortListItems(QTreeWidget* listView, int column) {
    QList<QTreeWidgetItem*> items;
    // Taking out every item, sorting and adding them back lets CompareListItems decide the order
    // instead of the view's built-in sorting. stable_sort keeps equal items in their former order.
    while (listView->topLevelItemCount() > 0)
        items.append(listView->takeTopLevelItem(0));
    std::stable_sort(items.begin(), items.end(),
                     [column](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
                         return CompareListItems(a, b, column) < 0;
                     });
    listView->addTopLevelItems(items);
}
