#pragma once
// The model of one configuration page: the page's state as the operator sees it (texts,
// item positions, check states, which fields are shown and enabled), its MIB arrays, and the
// page operations LoadFromDevice / StoreToDevice / ExportToFile / ImportFromFile with the
// page's enabling and validation rules. A widget page is a thin view over one of these.
//
// A page is described by a table of fields. Each field names the variable of the read array
// it is shown from and the variable of the write array it is stored into (by the variable's
// Name in the MIB table, never by position), its kind, its choice table and limits, and its
// key in the page's section of the configuration file. One generic path loads, stores,
// exports and imports every field; what does not fit (channel list, basic rates, WEP keys,
// DHCP) is done by the page in the hooks below.
//
// Binding a widget page (the window side):
//   - fill each control from State(i) (Text / Position + Items / Checked, Visible, Enabled)
//     on FieldsChanged(), with the page's Loading flag set so its change handlers stay quiet;
//     set a control only when its value differs, so typing is never disturbed;
//   - on an operator's change, call SetText / SetPosition / SetChecked: the model applies the
//     page's rules, sets Modified and emits PageModified() (the page then posts
//     WM_CFG_PAGE_MODIFIED to its dialog) and FieldsChanged();
//   - a line edit's maximum length is TypingLimit(i): a longer value read from a device is
//     shown whole (and written back unchanged unless it is edited).

#include "core/config/cfg_page_job.h"
#include "core/hosts/device_info.h"
#include "core/snmp/mib.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class TOidManager;
class TProfileFile;

enum class TCfgFieldKind {
    Text,    // an edit box: the variable's display text; written as typed
    Address, // an IPv4 address: dotted decimal, checked before a store
    Check,   // a check box: read as checked for OnValue (or any value but 0), written On/OffValue
    Choice,  // a drop-down list: Choices gives item texts and wire codes; the file keeps positions
    Number,  // a number typed as text: written clamped to Min..Max, EmptyValue when empty
};

struct TCfgField {
    QString Key; // the key in the page's section; also the name binders use
    TCfgFieldKind Kind = TCfgFieldKind::Text;
    QString ReadMib;       // Name of the variable of a read array it is shown from; empty: none
    QString WriteMib;      // Name of the variable of the write array it is stored into; empty: none
    TIndexNameAry Choices; // Choice: items in order, Index = wire code
    int MaxLength = 0;     // Text: what the operator may type (0: no limit)
    // Text: the most characters the device takes. A longer text is refused before anything is
    // sent, unless it is the value the device itself gave (0: not checked).
    int DeviceMaxLength = 0;
    int Min = 0; // Number: the range a store clamps to
    int Max = 0;
    int EmptyValue = 0;           // Number: stored for an empty text
    int OnValue = 1;              // Check: written when checked
    int OffValue = 0;             // Check: written when not checked
    bool OnOnlyWhenEqual = false; // Check: checked only for OnValue (else for any value but 0)
    QString ImportDefault;        // the value (file form) a section without the key gives
    bool Present = true;  // false: the device or page kind lacks it; it takes no part at all
    bool Exported = true; // written to the page's section
    bool Imported = true; // read from the page's section
    bool Editable = true; // false: shown only; operator changes are ignored
    // A secret (a key byte, a community): it goes to the device and the file, and nothing
    // that is printed or shown (a difference listing, a message) holds its value.
    bool Secret = false;
    // Text: turns a file or typed text into its canonical form; false when it is not valid.
    std::function<bool(QString&)> Normalize;
};

struct TCfgFieldState {
    QString Text;     // Text, Address, Number
    int Position = 0; // Choice: the selected item
    bool Checked = false;
    QStringList Items; // Choice: the item texts
    bool Visible = true;
    bool Enabled = true;
};

inline TCfgField CfgField(const QString& key, TCfgFieldKind kind) {
    TCfgField field;
    field.Key = key;
    field.Kind = kind;
    return field;
}

inline TCfgFieldState CfgState(const QString& text, bool visible = true, bool enabled = true) {
    TCfgFieldState state;
    state.Text = text;
    state.Visible = visible;
    state.Enabled = enabled;
    return state;
}

// Input the page cannot store: the text the operator is shown under "Invalid Paramater",
// the page's dialog index (set by the dialog model) and the key of the field to focus.
class EInvalidParameter : public EError {
public:
    EInvalidParameter(const QString& message, const QString& fieldKey = {})
        : EError(message), FieldKey(fieldKey) {}
    QString FieldKey;
    int Page = -1;
};

inline constexpr const char* kInvalidParameterTitle = "Invalid Paramater";

// The longest text the devices take in a name, the SSID, an SNMP community and a MAC access
// entry's identification (a longer one is answered badValue).
inline constexpr int kDeviceTextLength = 32;

class TCfgPageModel : public QObject {
    Q_OBJECT
public:
    ~TCfgPageModel() override;

    const TDeviceInfo& HostInfo() const { return m_host; }
    // The page's section of the configuration file.
    const QString& Section() const { return m_section; }
    bool HasFeature(int32_t bits) const { return (m_host.Features & bits) == bits; }

    // The request manager the page talks through (the dialog's; not owned).
    TOidManager* Manager() const { return m_manager; }
    void SetManager(TOidManager* manager) { m_manager = manager; }

    bool Modified() const { return m_modified; }
    // Emits PageModified() whenever `value` is true.
    void SetModified(bool value);

    // The load and the store as jobs (core/config/cfg_page_job.h), whose requests a runner
    // may send from another thread. A load reads the page's arrays (one GetRequest each) and
    // shows them; a failed read changes nothing. A store (an empty job when not Modified)
    // runs Check() at once (throws EInvalidParameter, nothing is sent), then sends one
    // SetRequest with the write array; Modified is false afterwards, and stays true when a
    // request fails. Pages with other requests override them.
    virtual TCfgPageJob LoadJob();
    virtual TCfgPageJob StoreJob();
    // The same jobs run here through Manager(); they throw the request manager's error.
    void LoadFromDevice();
    void StoreToDevice();
    // Writes the page's keys into its section.
    virtual void ExportToFile(TProfileFile& file) const;
    // Reads the page's section into the fields and sets Modified. A file without the section
    // leaves the page as it is and returns false. A value that cannot be used throws
    // EConvertError and leaves the page as it was.
    virtual bool ImportFromFile(const TProfileFile& file);
    // What a store would refuse: throws EInvalidParameter.
    void Check() const;
    // Whether `key` of `section` in the configuration file holds a secret of this page (its
    // field is Secret); names match without regard to letter case.
    virtual bool SecretKey(const QString& section, const QString& key) const;

    // The two halves of a load and of a store, without the requests: shows values read
    // elsewhere (copies of ReadArrays() with their values), and builds the array a store
    // would send (after Check(); throws EInvalidParameter).
    void ShowReadValues(const QList<TMibArray>& reads);
    TMibArray BuildWriteArray() const;

    // Fields.
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    const TCfgField& Field(int index) const { return m_fields.at(index); }
    const TCfgFieldState& State(int index) const { return m_states.at(index); }
    // -1 when the page has no such field.
    int FieldIndex(const QString& key) const;
    QString Text(int index) const { return m_states.at(index).Text; }
    int Position(int index) const { return m_states.at(index).Position; }
    bool Checked(int index) const { return m_states.at(index).Checked; }
    // The wire code of the selected item (0 for a list without items).
    int ChoiceCode(int index) const;
    // The most characters a line edit for the field takes: the field's limit, or the length
    // of its present text when that is longer.
    int TypingLimit(int index) const;

    // Operator edits. Each applies the page's rules, marks the page modified and emits
    // FieldsChanged(); a value equal to the present one changes nothing.
    void SetText(int index, const QString& text);
    void SetPosition(int index, int position);
    void SetChecked(int index, bool checked);

    // The page's state and Modified, to put back when an import of several pages fails.
    struct TSnapshot {
        QList<TCfgFieldState> States;
        QList<QStringList> Rows; // table pages
        bool Modified = false;
    };
    virtual TSnapshot Snapshot() const;
    virtual void Restore(const TSnapshot& snapshot);

    // The values of the last successful load, as read (for pages that write some back).
    const QList<TMibArray>& ReadArrays() const { return m_reads; }

signals:
    // States changed by a load, an import, a rule or an edit: refresh the controls.
    void FieldsChanged();
    // SetModified(true) was called (each time).
    void PageModified();

protected:
    TCfgPageModel(const TDeviceInfo& host, const QString& section, QObject* parent = nullptr);

    // Building the page (constructor): arrays first, then fields. Returns the array's or the
    // field's index. A field naming a variable the arrays lack is a programming error
    // (std::logic_error).
    int AddReadArray(const TMibArray& mibs);
    void SetWriteArray(const TMibArray& mibs);
    int AddField(const TCfgField& field, const TCfgFieldState& initial = {});
    TCfgField& MutableField(int index) { return m_fields[index]; }
    TCfgFieldState& MutableState(int index) { return m_states[index]; }
    // Replaces a choice field's items (a list built from the device), keeping the position
    // within the new items.
    void SetChoices(int index, const TIndexNameAry& choices);

    // Copies of the read arrays whose data a job may change on another thread.
    QList<TMibArray> DetachedReads() const;

    // Index of the variable called `name`; -1 when the array has none.
    static int RowOf(const TMibArray& mibs, const QString& name);
    // The variable called `name` of the last load (nullptr when the page has none).
    const TMib* LoadedMib(const QString& name) const;

    // Hooks of the generic path, in the order they run.
    virtual void BeforeFill() {} // load: after the reads, before the fields
    virtual void AfterFill() {}  // load: after the fields
    virtual void BeforeStore(TMibArray& /*write*/) const {} // store: the filled write array
    virtual void AfterStore() { SetModified(false); }       // store: after the requests
    virtual void AfterImport() {}                           // import: after the fields
    virtual void FieldEdited(int /*index*/) {}              // an operator's edit, before the rules
    virtual void UpdateRules() {}                           // shown/enabled states; runs after all
    virtual void CheckPage() const {}                       // the page's own refusals

    // Keys written after the generic ones (none by default).
    virtual void ExportExtra(TProfileFile& /*file*/) const {}

    // The integer a variable holds (its display value; 0 when it is no number).
    static int MibInteger(const TMib& mib);
    static QString MibText(const TMib& mib);

private:
    struct TBinding {
        int ReadArray = -1;
        int ReadRow = -1;
        int WriteRow = -1;
    };
    void FillField(int index);
    // The text the last load showed for a field (empty when it was not loaded).
    QString LoadedText(int index) const;
    void StoreField(int index, TMibArray& write) const;
    void CheckField(int index) const;
    void AfterEdit(int index);

    TDeviceInfo m_host;
    QString m_section;
    TOidManager* m_manager = nullptr;
    bool m_modified = false;
    QList<TMibArray> m_reads;
    TMibArray m_write;
    QList<TCfgField> m_fields;
    QList<TCfgFieldState> m_states;
    QList<TBinding> m_bindings;
};

// Strict dotted-quad IPv4 text (four decimal parts 0..255, blanks around it allowed); false
// for anything else.
bool ParseIpAddressText(const QString& text, quint32& address);
QString IpAddressText(quint32 address);
