/*
 * Holds the WEP page model: a method choice, a default-key choice, twenty key-byte boxes and a
 * passphrase. The constructor picks read and write variable tables by the new-WEP feature and, for
 * new WEP, by whether the product is an LX310 or LX4810. The method drives ApplyKeyState, which
 * resets dependent values, and UpdateRules, which sets what is enabled or shown. After every load
 * AfterFill puts "**" back into each box. BeforeStore turns whole typed keys into five-byte key
 * values and drops the key variables whose key is unknown. StoreJob follows each store with a
 * load.
 */
#include "core/config/cfg_wep_page.h"

#include "core/config/wep_keys.h"
#include "core/snmp/mib_tables.h"

namespace {

// True only for exactly two characters, each 0-9, A-F or a-f. So "**", "", "1" and "A5F" all fail,
// and "a5" passes.
bool IsHexByte(const QString& text) {
    if (text.size() != 2)
        return false;
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// A box's text as a file holds it: "**" or two hexadecimal digits (made upper case).
bool NormalizeKeyByte(QString& text) {
    // "**" marks an unknown byte and passes unchanged, so an imported box can stay unknown instead
    // of being refused.
    if (text == QLatin1String("**"))
        return true;
    if (!IsHexByte(text))
        return false;
    // For example "a5" becomes "A5", so the file and later comparisons see one spelling.
    text = text.toUpper();
    return true;
}

// Maps key index 0..3 to a variable numbered from 1: key 0 gives "Wep Key Value1" and key 3 gives
// "Wep Key Value4".
QString KeyVariable(int key) {
    return QStringLiteral("Wep Key Value%1").arg(key + 1);
}

} // namespace

TCfgWepPage::TCfgWepPage(const TDeviceInfo& host, QObject* parent)
    : TCfgPageModel(host, QStringLiteral("WEP"), parent) {
    const bool newWep = HasFeature(ftNewWep);
    // Only these two product types take the access-point write table, and only when new WEP is
    // present.
    const bool ap = host.ProductType == ptLX310 || host.ProductType == ptLX4810;
    AddReadArray(DeviceMibs(newWep ? WepNewReadMibs : WepOldReadMibs, host.ProductType));
    SetWriteArray(DeviceMibs(newWep ? (ap ? WepNewApWriteMibs : WepNewWriteMibs) : WepOldWriteMibs,
                             host.ProductType));

    TCfgField method = CfgField(QStringLiteral("Method"), TCfgFieldKind::Choice);
    method.Choices = newWep ? WepNewMethodNames : WepOldMethodNames;
    method.ReadMib = method.WriteMib =
        newWep ? QStringLiteral("Wep New Method") : QStringLiteral("Wep Old Method");
    method.ImportDefault = QStringLiteral("0");
    AddField(method);

    TCfgField defaultKey = CfgField(QStringLiteral("Default"), TCfgFieldKind::Choice);
    defaultKey.Choices = WepKeyIndexNames;
    defaultKey.ReadMib = defaultKey.WriteMib = QStringLiteral("Wep Key Id");
    defaultKey.ImportDefault = QStringLiteral("0");
    AddField(defaultKey);

    // Boxes 0..19 start as "**". A file that lacks a box imports it as "**", so a missing key
    // stays unknown rather than becoming zeros.
    for (int box = 0; box < kKeyBoxes; ++box) {
        TCfgField key = CfgField(QStringLiteral("Key %1").arg(box), TCfgFieldKind::Text);
        key.MaxLength = 2;
        key.ImportDefault = UnknownByte();
        key.Normalize = NormalizeKeyByte;
        key.Secret = true;
        AddField(key, CfgState(UnknownByte()));
    }

    // The passphrase is kept out of export and import, so it lives only in the page state until
    // AfterFill or a disabled method clears it.
    TCfgField passphrase = CfgField(QStringLiteral("Passphrase"), TCfgFieldKind::Text);
    passphrase.Exported = passphrase.Imported = false;
    passphrase.Secret = true;
    AddField(passphrase);

    // Both run once so the starting state already follows the method's starting position.
    ApplyKeyState();
    UpdateRules();
}

// Disabled clears the passphrase. Any method other than 40-bit sets the default key back to
// position 0, because only 40-bit has four separate keys to choose from.
void TCfgWepPage::ApplyKeyState() {
    const int method = Position(fMethod);
    if (method == wmDisabled)
        MutableState(fPassphrase).Text.clear();
    if (method != wm40Bit)
        MutableState(fDefault).Position = 0;
}

void TCfgWepPage::UpdateRules() {
    const int method = Position(fMethod);
    MutableState(fPassphrase).Enabled = method != wmDisabled;
    MutableState(fDefault).Enabled = method == wm40Bit;
    // 40-bit shows all 20 boxes (four keys of five), 128-bit shows boxes 0..12, and disabled shows
    // none.
    const int shown = method == wm40Bit ? kKeyBoxes : method == wm128Bit ? 13 : 0;
    for (int box = 0; box < kKeyBoxes; ++box)
        MutableState(KeyField(box)).Visible = box < shown;
}

// The device does not return key bytes, so each load leaves every box at "**" and the passphrase
// empty, whatever was typed before.
void TCfgWepPage::AfterFill() {
    MutableState(fPassphrase).Text.clear();
    for (int box = 0; box < kKeyBoxes; ++box)
        MutableState(KeyField(box)).Text = UnknownByte();
    ApplyKeyState();
}

void TCfgWepPage::AfterImport() {
    ApplyKeyState();
}

void TCfgWepPage::FieldEdited(int index) {
    if (index == fMethod)
        ApplyKeyState();
}

// Hashes the Latin-1 passphrase with the 40-bit or 128-bit generator and writes the first 20 or 13
// bytes as upper-case hex, so byte 0x0a shows as "0A". With the method disabled no box changes,
// yet the page is still marked modified and FieldsChanged is emitted.
void TCfgWepPage::GenerateKeys() {
    const QString passphrase = Text(fPassphrase);
    if (passphrase.isEmpty())
        return;
    const int method = Position(fMethod);
    if (method == wm40Bit || method == wm128Bit) {
        const QByteArray bytes = method == wm40Bit ? GenerateWep40(passphrase.toLatin1())
                                                   : GenerateWep128(passphrase.toLatin1());
        const int boxes = method == wm40Bit ? kKeyBoxes : 13;
        for (int box = 0; box < boxes; ++box)
            MutableState(KeyField(box)).Text =
                QStringLiteral("%1")
                    .arg(static_cast<quint8>(bytes[box]), 2, 16, QLatin1Char('0'))
                    .toUpper();
    }
    UpdateRules();
    SetModified(true);
    emit FieldsChanged();
}

// Each pair is a first box and a box count. 40-bit gives four keys starting at boxes 0, 5, 10 and
// 15; 128-bit gives one key over boxes 0..12; disabled gives no groups, so nothing is checked or
// parsed.
QList<QPair<int, int>> TCfgWepPage::KeyGroups() const {
    switch (Position(fMethod)) {
    case wm40Bit:
        return {{0, 5}, {5, 5}, {10, 5}, {15, 5}};
    case wm128Bit:
        return {{0, 13}};
    default:
        return {};
    }
}

// Walks each key group and counts its "**" boxes. Any other text that is not two hex digits
// throws, naming the 1-based key and byte. For example "G1" in box 7 under 40-bit lies in group 1
// (first box 5), so the message reads "Key 2: byte 3".
void TCfgWepPage::CheckPage() const {
    const QList<QPair<int, int>> groups = KeyGroups();
    for (int g = 0; g < groups.size(); ++g) {
        const auto [first, count] = groups[g];
        int unknown = 0;
        for (int box = first; box < first + count; ++box) {
            const QString text = Text(KeyField(box));
            if (text == UnknownByte()) {
                ++unknown;
            } else if (!IsHexByte(text)) {
                // Never the key's text: it is a secret.
                throw EInvalidParameter(
                    QStringLiteral("Key %1: byte %2 is not two hexadecimal digits")
                        .arg(g + 1)
                        .arg(box - first + 1),
                    Field(KeyField(box)).Key);
            }
        }
        // A key passes only when none or all of its boxes are "**". Five boxes with two unknown is
        // refused against the key's first box.
        if (unknown != 0 && unknown != count)
            throw EInvalidParameter(
                QStringLiteral("Key %1 is typed only in part: type all its bytes, or none")
                    .arg(g + 1),
                Field(KeyField(first)).Key);
    }
}

// Starts from 20 zero bytes. With WEP disabled all four keys count as known, so each is written as
// five zeros.
void TCfgWepPage::BeforeStore(TMibArray& write) const {
    const int method = Position(fMethod);
    // The key bytes as the wire carries them: 128-bit keys run on over the key variables
    // (1: bytes 1..5, 2: 6..10, 3: 11..13 and two zeros, 4: zeros).
    QByteArray bytes(kKeyBoxes, '\0');
    bool known[4] = {method == wmDisabled, method == wmDisabled, method == wmDisabled,
                     method == wmDisabled};
    const QList<QPair<int, int>> groups = KeyGroups();
    for (int g = 0; g < groups.size(); ++g) {
        const auto [first, count] = groups[g];
        // Only the first box is tested, because a key reaching this point is either wholly unknown
        // or wholly typed.
        if (Text(KeyField(first)) == UnknownByte())
            continue; // the whole key is unknown (CheckPage refused a partial one)
        for (int box = first; box < first + count; ++box)
            bytes[box] = static_cast<char>(Text(KeyField(box)).toUInt(nullptr, 16));
        // A typed 128-bit key fills bytes 0..12 and leaves 13..19 zero, so all four key variables
        // are written.
        if (method == wm128Bit)
            known[0] = known[1] = known[2] = known[3] = true;
        else
            known[g] = true;
    }
    // Each key variable in the write table gets five bytes from key*5; key 2, for example, gets
    // bytes 10..14. An unknown key's row is removed, so the device keeps that key, and a variable
    // missing from the table is skipped.
    for (int key = 3; key >= 0; --key) {
        const int row = RowOf(write, KeyVariable(key));
        if (row < 0)
            continue;
        if (known[key])
            write[row].Value = bytes.mid(key * 5, 5);
        else
            write.removeAt(row);
    }
    // When the write table has an "Authentication" row, it is always sent as 3, whatever the page
    // shows.
    const int authentication = RowOf(write, QStringLiteral("Authentication"));
    if (authentication >= 0)
        write[authentication].Value = QStringLiteral("3");
}

// When the base store job tests false it is returned alone with no load after it. Otherwise a load
// follows, which resets the boxes through AfterFill.
TCfgPageJob TCfgWepPage::StoreJob() {
    TCfgPageJob store = TCfgPageModel::StoreJob();
    if (!store)
        return store;
    return ChainPageJobs(std::move(store), LoadJob());
}
