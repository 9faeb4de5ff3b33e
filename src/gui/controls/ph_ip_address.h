#pragma once
// An IPv4 address entry of four dotted fields. The four field bytes are a cache: the
// Field getters return what was last set or what a field held when the operator left it;
// Value and Blank read the fields as they stand.
//
// Keys as in an IPv4 entry control: the whole control is one Tab stop (entered at its
// first field, left by Tab or Shift+Tab from any field); inside it ".", a full field, Left
// at a field's start, Right at its end and Backspace at its start move between the fields.

#include <QFrame>
#include <QString>
#include <array>
#include <cstdint>

class QKeyEvent;
class QLineEdit;

class TphIPAddress : public QFrame {
    Q_OBJECT
public:
    explicit TphIPAddress(QWidget* parent = nullptr);

    uint8_t Field1() const { return m_fields[0]; }
    uint8_t Field2() const { return m_fields[1]; }
    uint8_t Field3() const { return m_fields[2]; }
    uint8_t Field4() const { return m_fields[3]; }
    // A write that changes the byte stores it and shows the whole address.
    void SetField1(uint8_t value) { SetField(0, value); }
    void SetField2(uint8_t value) { SetField(1, value); }
    void SetField3(uint8_t value) { SetField(2, value); }
    void SetField4(uint8_t value) { SetField(3, value); }
    uint8_t Field(int index) const { return m_fields.at(index); }
    void SetField(int index, uint8_t value);

    // The shown address packed as Field1 << 24 | Field2 << 16 | Field3 << 8 | Field4 (an empty
    // field counts as 0).
    uint32_t Value() const;
    // True when all four fields are empty.
    bool Blank() const;
    // The edit of field 0..3 (for tests and focus handling).
    QLineEdit* FieldEdit(int index) const { return m_edits.at(index); }

    QSize sizeHint() const override { return {151, 25}; }

signals:
    // The text of the control changed (not while it is being created).
    void OnChange();
    // The control got / lost the focus (moves between its own fields do not count).
    void OnEnter();
    void OnExit();
    // A field was changed by the operator and left: its index 0..3 and value.
    void OnFieldChange(int field, int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    enum class TCaret { SelectAll, Start, End };
    void ShowAddress();
    void EnterField(int index, TCaret caret);
    void FieldEdited(int index);
    void FieldLeft(int index);
    // Moves between the fields; true when the key was used up.
    bool FieldKey(int index, const QKeyEvent& key);
    void FocusChanged(QWidget* old, QWidget* now);

    std::array<uint8_t, 4> m_fields{};
    std::array<QLineEdit*, 4> m_edits{};
    std::array<bool, 4> m_edited{};
    // The field that a full field moved on to, until the next key (-1: none).
    int m_movedOnFull = -1;
    bool m_creatingWindow = false;
    bool m_settingAddress = false;
};

// Shows the dotted address `text` (core/common/ipv4.h: four decimal parts 0..255) in the
// control. Throws EListError for fewer than four parts and EConvertError for any other text
// that is not an address; the control then keeps its fields.
void TextToIPAddress(const QString& text, TphIPAddress* ip);
