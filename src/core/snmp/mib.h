#pragma once
// The MIB variable record, its type codes and value forms, the product-type and station-role
// vocabularies, choice tables and the small conversions every window uses.

#include "core/common/error.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>

// Type codes: 1..7 are SNMP types as the engine numbers them; 160..164 are octet-string
// pseudo-types whose Value is a byte array (QByteArray).
enum TMibType : int {
    mibInteger = 1,
    mibOctetString = 2,
    mibObjectId = 3,
    mibIpAddress = 4,
    mibCounter = 5,
    mibTimeTicks = 7,
    mibMacAddress = 160,
    mibRateMask = 161,
    mibDomainList = 162,
    mibWepKey = 163,
    mibSixMacs = 164,
};

// One MIB variable. Value is invalid (empty) in the constant tables; after a read it holds
// text (QString) for codes 1..7 and a byte array (QByteArray) for codes 160..164.
struct TMib {
    QString Name;
    QString Oid;
    int MibType = 0;
    QVariant Value;
};
using TMibArray = QList<TMib>;

// One entry of a choice table: the value on the wire and the text shown.
struct TIndexName {
    int Index = 0;
    QString Name;
};
using TIndexNameAry = QList<TIndexName>;

// Product types.
enum : uint8_t {
    ptUnknown = 0,
    ptLX310 = 1,
    ptRouter = 2,
    ptWEB = 3,
    ptKMV = 4,
    ptBridge = 5,
    ptLX4810 = 6,
};

inline constexpr const char* kOrvDevicePrefix = "ORVDevice";
inline constexpr const char* kEnterpriseOid = "1.3.6.1.4.1.6923";

// The IEEE 802.11 regulatory domain codes used to show domain lists.
const TIndexNameAry& DomainNames();

// Arrays are passed with the index of their last element (high, -1 for none).
inline int High(const TMibArray& mibs) { return static_cast<int>(mibs.size()) - 1; }

void CopyMib(TMib& dest, const TMib& source);
TMibArray CopyMibs(const TMibArray& table, int high);
void ReplaceOidPrefix(TMibArray& mibs, int high, const QString& oldText, const QString& newText);
// Throws EError("UnSupport Device!") for a product type (bit 7 cleared) outside 1..6.
void ApplyDevicePrefix(TMibArray& mibs, int high, uint8_t productType);
TMibArray DeviceMibs(const TMibArray& table, int high, uint8_t productType);
inline TMibArray DeviceMibs(const TMibArray& table, uint8_t productType) {
    return DeviceMibs(table, High(table), productType);
}

QVariant MibDisplayValue(const TMib& mib);
// Throws EConvertError for a piece that is not hexadecimal, EListError for too few MACs.
void MibParseValue(TMib& mib, const QString& text);

QString ProductTypeName(uint8_t productType);
uint8_t ProductTypeFromName(const QString& text);
uint8_t ProductTypeFromEnterprise(const QString& oidText);
uint8_t ProductTypeFromValue(int value);

uint8_t StationRoleFromValue(int value);
QString StationRoleName(uint8_t role);

TIndexNameAry MakeIndexNames(const TIndexNameAry& table, int high);
int IndexOfValue(const TIndexNameAry& table, int high, int value, int defaultPosition);
int IndexOfName(const TIndexNameAry& table, int high, const QString& text, int defaultPosition);
QString NameOfValue(const TIndexNameAry& table, int high, int value, int defaultPosition);
int ValueOfName(const TIndexNameAry& table, int high, const QString& text, int defaultPosition);
inline int High(const TIndexNameAry& table) { return static_cast<int>(table.size()) - 1; }

bool InRange(int lo, int value, int hi);
int Clamp(int lo, int value, int hi);
QString ClampText(int lo, const QString& text, int hi, int defaultValue);
// Throws EConvertError for text that is not hexadecimal.
int HexToInt(const QString& text);

// Releases every non-empty item of a pointer list and empties its slot; the count stays.
template <typename T> void FreeListItems(QList<T*>& list) {
    for (T*& item : list) {
        delete item;
        item = nullptr;
    }
}

// Clears `list` and adds the pieces of `text` between any of `delimiters`; an empty piece
// between two delimiters is kept, a trailing empty piece is not.
void SplitText(QStringList& list, const QString& text, const QString& delimiters);
