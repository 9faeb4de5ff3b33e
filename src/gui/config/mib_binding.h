#pragma once
// Moving values between controls and MIB variables, in both directions, and the list-view
// row helpers the table pages, the trap view and the sortable lists share. No state.
//
// A converter may stand between a control and a variable: read converters give the value to
// show from the variable (MibDisplayValue is one), write converters store a control's value
// into it (MibParseConverter() wraps MibParseValue). Without one, the value is used as is.

#include "core/common/list_compare.h"
#include "core/snmp/mib.h"
#include "core/snmp/mib_rows.h"

#include <QChar>
#include <QVariant>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TphIPAddress;

using TMibReadConverter = std::function<QVariant(const TMib& mib)>;
using TMibWriteConverter = std::function<void(TMib& mib, const QVariant& value)>;

// MibParseValue as a write converter (MAC texts become byte arrays, other values are copied).
TMibWriteConverter MibParseConverter();

// Control -> variable.
void EditToMib(const QLineEdit* edit, TMib& mib, const TMibWriteConverter& convert = {});
void MaskEditToMib(const QLineEdit* maskEdit, TMib& mib, const TMibWriteConverter& convert = {});
void CheckBoxToMib(const QCheckBox* checkBox, TMib& mib, const TMibWriteConverter& convert = {});
// The code of table row number currentIndex (a row must be selected).
void ComboBoxToMib(const QComboBox* combo, TMib& mib, const TIndexNameAry& table,
                   const TMibWriteConverter& convert, int high);
inline void ComboBoxToMib(const QComboBox* combo, TMib& mib, const TIndexNameAry& table) {
    ComboBoxToMib(combo, mib, table, {}, High(table));
}
void IPAddressToMib(const TphIPAddress* ip, TMib& mib);

// Variable -> control.
void MibToEdit(QLineEdit* edit, const TMib& mib, const TMibReadConverter& convert = {});
void MibToMaskEdit(QLineEdit* maskEdit, const TMib& mib, const TMibReadConverter& convert = {});
// Checked for any value other than 0.
void MibToCheckBox(QCheckBox* checkBox, const TMib& mib, const TMibReadConverter& convert = {});
// Selects item 0, then the item of the table row whose code is the value (when one is).
void MibToComboBox(QComboBox* combo, const TMib& mib, const TIndexNameAry& table,
                   const TMibReadConverter& convert, int high);
inline void MibToComboBox(QComboBox* combo, const TMib& mib, const TIndexNameAry& table) {
    MibToComboBox(combo, mib, table, {}, High(table));
}
// The value as a dotted address (core/common/ipv4.h). Throws EListError for fewer than four
// parts, EConvertError for any other text that is not an address; the control keeps its fields.
void MibToIPAddress(TphIPAddress* ip, const TMib& mib);

// Appends the names of rows 0..high and selects item 0 (items already there are kept).
void FillComboBox(QComboBox* combo, const TIndexNameAry& table, int high);
inline void FillComboBox(QComboBox* combo, const TIndexNameAry& table) {
    FillComboBox(combo, table, High(table));
}
QString IPAddressToText(const TphIPAddress* ip);
// Throws as MibToIPAddress.
void TextToIPAddress(const QString& text, TphIPAddress* ip);

// List views: one row per table entry; column 0 is the caption, column k the sub-item k-1.
using TFillRow = std::function<void(TMibArray& mibs, QTreeWidgetItem* item)>;
using TFillItem = std::function<void(const TMibArray& mibs, QTreeWidgetItem* item)>;
// Replaces `rows` by one copy of `templ` per item in display order, filled by `fillRow`.
void ListViewToMibList(const QTreeWidget* listView, TMibRows& rows, const TMibArray& templ,
                       const TFillRow& fillRow);
// Clears the list view and adds one item per row, filled by `fillItem`.
void MibListToListView(QTreeWidget* listView, const TMibRows& rows, const TFillItem& fillItem);
// Part 0 of `text` becomes the caption and parts 1..columnCount-1 the sub-items (empty where
// the text has fewer parts; further parts are ignored).
void SetListItemText(QTreeWidgetItem* item, const QString& text, int columnCount, QChar separator);
// The caption, then separator and text of each sub-item.
QString GetListItemText(const QTreeWidgetItem* item, QChar separator);
int SubItemCount(const QTreeWidgetItem* item);

// CompareListTexts (core/common/list_compare.h) of the two items' texts in `column`
// (0 = caption): negative, zero or positive.
int CompareListItems(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2, int column);
// Sorts the top-level items ascending by `column` with CompareListItems (stable).
void SortListItems(QTreeWidget* listView, int column);
