/*
 * The base of every configuration page. Each field has a description (TCfgField), an editable
 * state (TCfgFieldState) and a binding (TBinding) to a row of one read array and of the write
 * array, all kept at the same index. A load reads detached copies of the read arrays; only when
 * all of them succeed does ShowReadValues fill the fields, apply the rules and clear Modified. A
 * store checks the fields, converts each into a copy of the write array and sends it. Edits,
 * imports and restores change only the states and emit FieldsChanged; edits and imports also mark
 * the page modified.
 */
#include "core/config/cfg_page_model.h"

#include "core/common/ipv4.h"
#include "core/common/text_lines.h"

#include "core/config/profile_file.h"
#include "core/snmp/oid_manager.h"

#include <QByteArray>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

int ChoiceCount(const TCfgFieldState& state) {
    return static_cast<int>(state.Items.size());
}

int ClampPosition(int position, int count) {
    // Example: position 5 with 3 items gives 2; any position with no items gives 0.
    return count <= 0 ? 0 : Clamp(0, position, count - 1);
}

bool ParseDecimal(const QString& text, int& value) {
    bool ok = false;
    // The text is trimmed first. QString::toInt gives 0 on failure, so `value` is overwritten even
    // when false is returned.
    value = text.trimmed().toInt(&ok, 10);
    return ok;
}

QString FieldPlace(const QString& section, const QString& key) {
    return QStringLiteral("[%1] %2").arg(section, key);
}

} // namespace

bool ParseIpAddressText(const QString& text, quint32& address) {
    const std::optional<uint32_t> parsed = ParseIpv4(text);
    // `address` is left unchanged on failure. Callers start it at 0, so a bad text ends up as
    // 0.0.0.0.
    if (!parsed)
        return false;
    address = *parsed;
    return true;
}

QString IpAddressText(quint32 address) {
    return FormatIpv4(address);
}

TCfgPageModel::TCfgPageModel(const TDeviceInfo& host, const QString& section, QObject* parent)
    : QObject(parent), m_host(host), m_section(section) {}

TCfgPageModel::~TCfgPageModel() = default;

void TCfgPageModel::SetModified(bool value) {
    // PageModified is emitted only when the page becomes modified; clearing the flag emits
    // nothing.
    m_modified = value;
    if (value)
        emit PageModified();
}

int TCfgPageModel::AddReadArray(const TMibArray& mibs) {
    m_reads.append(mibs);
    // The returned index is what a field's binding ReadArray refers to.
    return static_cast<int>(m_reads.size()) - 1;
}

void TCfgPageModel::SetWriteArray(const TMibArray& mibs) {
    m_write = mibs;
}

int TCfgPageModel::RowOf(const TMibArray& mibs, const QString& name) {
    // The name must match exactly, case included; the first match wins.
    for (int i = 0; i < mibs.size(); ++i)
        if (mibs[i].Name == name)
            return i;
    return -1;
}

// The returned index is the field's position, so a page's TField enum must follow its AddField
// order. A missing variable name throws std::logic_error when the page is constructed.
int TCfgPageModel::AddField(const TCfgField& field, const TCfgFieldState& initial) {
    TBinding binding;
    if (field.Present && !field.ReadMib.isEmpty()) {
        // The read arrays are searched in the order they were added, and the first one holding the
        // name is bound.
        for (int a = 0; a < m_reads.size() && binding.ReadRow < 0; ++a) {
            binding.ReadRow = RowOf(m_reads[a], field.ReadMib);
            binding.ReadArray = binding.ReadRow >= 0 ? a : -1;
        }
        if (binding.ReadRow < 0)
            throw std::logic_error("no read variable " + field.ReadMib.toStdString());
    }
    if (field.Present && !field.WriteMib.isEmpty()) {
        binding.WriteRow = RowOf(m_write, field.WriteMib);
        if (binding.WriteRow < 0)
            throw std::logic_error("no write variable " + field.WriteMib.toStdString());
    }
    TCfgFieldState state = initial;
    // Items come from Choices only when the initial state brings none.
    if (field.Kind == TCfgFieldKind::Choice && state.Items.isEmpty())
        for (const TIndexName& choice : field.Choices)
            state.Items.append(choice.Name);
    // A field that is not present has no binding and is always hidden.
    if (!field.Present)
        state.Visible = false;
    m_fields.append(field);
    m_states.append(state);
    m_bindings.append(binding);
    return static_cast<int>(m_fields.size()) - 1;
}

void TCfgPageModel::SetChoices(int index, const TIndexNameAry& choices) {
    m_fields[index].Choices = choices;
    TCfgFieldState& state = m_states[index];
    state.Items.clear();
    for (const TIndexName& choice : choices)
        state.Items.append(choice.Name);
    // The position is kept where it fits. Example: position 4 with 2 new choices becomes 1.
    state.Position = ClampPosition(state.Position, ChoiceCount(state));
}

int TCfgPageModel::FieldIndex(const QString& key) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].Key == key)
            return i;
    return -1;
}

bool TCfgPageModel::SecretKey(const QString& section, const QString& key) const {
    // Section and key are both compared without regard to case.
    if (section.compare(m_section, Qt::CaseInsensitive) != 0)
        return false;
    for (const TCfgField& field : m_fields)
        if (field.Secret && field.Key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int TCfgPageModel::ChoiceCode(int index) const {
    const TIndexNameAry& choices = m_fields.at(index).Choices;
    const int position = m_states.at(index).Position;
    // A position outside the choices, for example with an empty list, gives code 0 rather than
    // throwing.
    return InRange(0, position, High(choices)) ? choices[position].Index : 0;
}

int TCfgPageModel::TypingLimit(int index) const {
    const int limit = m_fields.at(index).MaxLength;
    // Zero means no limit. Otherwise the limit never drops below the current text, so a longer
    // loaded value can still be shown: MaxLength 7 with a 10-character text gives 10.
    if (limit <= 0)
        return 0;
    return std::max(limit, static_cast<int>(m_states.at(index).Text.size()));
}

QString TCfgPageModel::MibText(const TMib& mib) {
    const QVariant value = MibDisplayValue(mib);
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray());
    return value.toString();
}

int TCfgPageModel::MibInteger(const TMib& mib) {
    bool ok = false;
    // Integers arrive as decimal text; a value above 2^31 keeps its 32 bits.
    const qlonglong value = MibText(mib).trimmed().toLongLong(&ok);
    // Example: "4294967295" becomes -1; a text that is no number becomes 0.
    return ok ? static_cast<int>(static_cast<quint32>(value)) : 0;
}

const TMib* TCfgPageModel::LoadedMib(const QString& name) const {
    // The pointer points into m_reads, so it should not be kept across a load, which replaces
    // them.
    for (const TMibArray& mibs : m_reads) {
        const int row = RowOf(mibs, name);
        if (row >= 0)
            return &mibs[row];
    }
    return nullptr;
}

QList<TMibArray> TCfgPageModel::DetachedReads() const {
    QList<TMibArray> reads = m_reads;
    for (TMibArray& mibs : reads)
        mibs.detach();
    return reads;
}

void TCfgPageModel::FillField(int index) {
    const TBinding& binding = m_bindings[index];
    // An unbound field keeps its state.
    if (binding.ReadArray < 0)
        return;
    const TMib& mib = m_reads[binding.ReadArray][binding.ReadRow];
    const TCfgField& field = m_fields[index];
    TCfgFieldState& state = m_states[index];
    switch (field.Kind) {
    case TCfgFieldKind::Text:
    case TCfgFieldKind::Address:
        state.Text = MibText(mib);
        break;
    case TCfgFieldKind::Number:
        state.Text = QString::number(MibInteger(mib));
        break;
    case TCfgFieldKind::Check: {
        const int value = MibInteger(mib);
        // With OnOnlyWhenEqual and OnValue 2, a read of 1 leaves the box unchecked; without it,
        // any nonzero value checks it.
        state.Checked = field.OnOnlyWhenEqual ? value == field.OnValue : value != 0;
        break;
    }
    case TCfgFieldKind::Choice:
        state.Position =
            ClampPosition(IndexOfValue(field.Choices, High(field.Choices), MibInteger(mib), 0),
                          ChoiceCount(state));
        break;
    }
}

TCfgPageJob TCfgPageModel::LoadJob() {
    // Everything is read before anything is shown: a failed request leaves the page as it was.
    auto reads = std::make_shared<QList<TMibArray>>(DetachedReads());
    TCfgPageJob job;
    // Requests capture only the shared copies and the address, never the page. Finish captures
    // `this`, so the page must outlive the job.
    job.Requests = [reads, address = m_host.Address](TOidManager& manager,
                                                     const TProgressCallback&) {
        for (TMibArray& mibs : *reads)
            if (!mibs.isEmpty())
                manager.GetMibs(address, mibs);
    };
    job.Finish = [this, reads] { ShowReadValues(*reads); };
    return job;
}

TCfgPageJob TCfgPageModel::StoreJob() {
    if (!m_modified)
        return {};
    // BuildWriteArray runs Check on the page's thread, so an invalid field throws here, before any
    // request goes out.
    auto write = std::make_shared<TMibArray>(BuildWriteArray());
    TCfgPageJob job;
    job.Requests = [write, address = m_host.Address](TOidManager& manager,
                                                     const TProgressCallback&) {
        if (!write->isEmpty())
            manager.SetMibs(address, *write);
    };
    job.Finish = [this] { AfterStore(); };
    return job;
}

QString TCfgPageModel::LoadedText(int index) const {
    const TBinding& binding = m_bindings[index];
    if (binding.ReadArray < 0)
        return {};
    const TMib& mib = m_reads[binding.ReadArray][binding.ReadRow];
    // The text is empty while nothing has been read into the variable.
    return mib.Value.isValid() ? MibText(mib) : QString();
}

void TCfgPageModel::LoadFromDevice() {
    TCfgPageJob job = LoadJob();
    // An empty job returns before a request manager is needed.
    if (!job)
        return;
    if (!m_manager)
        throw std::logic_error("configuration page without a request manager");
    RunPageJobHere(job, *m_manager);
}

void TCfgPageModel::StoreToDevice() {
    TCfgPageJob job = StoreJob();
    if (!job)
        return;
    if (!m_manager)
        throw std::logic_error("configuration page without a request manager");
    RunPageJobHere(job, *m_manager);
}

void TCfgPageModel::ShowReadValues(const QList<TMibArray>& reads) {
    // The size check refuses arrays built for another page before anything is replaced.
    if (reads.size() != m_reads.size())
        throw std::logic_error("read arrays do not match the page");
    m_reads = reads;
    // The order is: replace the reads, BeforeFill, fill every field, AfterFill, rules, clear
    // Modified, then the signal.
    BeforeFill();
    for (int i = 0; i < m_fields.size(); ++i)
        FillField(i);
    AfterFill();
    UpdateRules();
    SetModified(false);
    emit FieldsChanged();
}

void TCfgPageModel::CheckField(int index) const {
    const TCfgField& field = m_fields[index];
    const QString& text = m_states[index].Text;
    switch (field.Kind) {
    case TCfgFieldKind::Address: {
        quint32 address = 0;
        if (!ParseIpAddressText(text, address))
            throw EInvalidParameter(
                QStringLiteral("%1: \"%2\" is not a valid IP address").arg(field.Key, text),
                field.Key);
        break;
    }
    case TCfgFieldKind::Number: {
        int value = 0;
        // An empty number passes here; StoreField then sends EmptyValue.
        if (!text.trimmed().isEmpty() && !ParseDecimal(text, value))
            throw EInvalidParameter(
                QStringLiteral("%1: \"%2\" is not a valid number").arg(field.Key, text), field.Key);
        break;
    }
    case TCfgFieldKind::Text: {
        // A text that is too long is refused only when it differs from the loaded one, so a longer
        // value read from the device can be kept unchanged.
        if (field.DeviceMaxLength > 0 && text.size() > field.DeviceMaxLength &&
            text != LoadedText(index))
            throw EInvalidParameter(QStringLiteral("%1: at most %2 characters")
                                        .arg(field.Key)
                                        .arg(field.DeviceMaxLength),
                                    field.Key);
        const TMib& mib = m_write[m_bindings[index].WriteRow];
        if (mib.MibType != mibMacAddress && mib.MibType != mibSixMacs)
            break;
        // A copy is parsed, so checking leaves the write array untouched.
        TMib probe = mib;
        try {
            MibParseValue(probe, text);
        } catch (const EError&) {
            throw EInvalidParameter(
                QStringLiteral("%1: \"%2\" is not a valid MAC address").arg(field.Key, text),
                field.Key);
        }
        break;
    }
    case TCfgFieldKind::Check:
    case TCfgFieldKind::Choice:
        break;
    }
}

void TCfgPageModel::Check() const {
    // Only present fields with a write variable are checked, and the page-wide CheckPage comes
    // last.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].Present && m_bindings[i].WriteRow >= 0)
            CheckField(i);
    CheckPage();
}

void TCfgPageModel::StoreField(int index, TMibArray& write) const {
    const TCfgField& field = m_fields[index];
    const TCfgFieldState& state = m_states[index];
    TMib& mib = write[m_bindings[index].WriteRow];
    switch (field.Kind) {
    case TCfgFieldKind::Text:
        // MAC texts become their bytes; other texts are sent as they are.
        MibParseValue(mib, state.Text);
        break;
    case TCfgFieldKind::Address: {
        quint32 address = 0;
        ParseIpAddressText(state.Text, address);
        mib.Value = IpAddressText(address);
        break;
    }
    case TCfgFieldKind::Number: {
        int value = field.EmptyValue;
        if (!state.Text.trimmed().isEmpty() && ParseDecimal(state.Text, value))
            value = Clamp(field.Min, value, field.Max);
        mib.Value = QString::number(value);
        break;
    }
    case TCfgFieldKind::Check:
        mib.Value = QString::number(state.Checked ? field.OnValue : field.OffValue);
        break;
    case TCfgFieldKind::Choice:
        mib.Value = QString::number(ChoiceCode(index));
        break;
    }
}

TMibArray TCfgPageModel::BuildWriteArray() const {
    Check();
    // The copy starts from m_write, so rows no field is bound to keep their template values.
    // BeforeStore can still change the result.
    TMibArray write = m_write;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].Present && m_bindings[i].WriteRow >= 0)
            StoreField(i, write);
    BeforeStore(write);
    return write;
}

void TCfgPageModel::ExportToFile(TProfileFile& file) const {
    for (int i = 0; i < m_fields.size(); ++i) {
        const TCfgField& field = m_fields[i];
        const TCfgFieldState& state = m_states[i];
        if (!field.Present || !field.Exported)
            continue;
        switch (field.Kind) {
        case TCfgFieldKind::Text:
        case TCfgFieldKind::Address:
            file.WriteString(m_section, field.Key, FoldFieldText(state.Text));
            break;
        case TCfgFieldKind::Number: {
            int value = 0;
            // An empty or non-numeric number text makes the export throw instead of writing a
            // value.
            if (!ParseDecimal(state.Text, value))
                throw EConvertError(QStringLiteral("%1: \"%2\" is not a valid integer value")
                                        .arg(FieldPlace(m_section, field.Key), state.Text));
            file.WriteInteger(m_section, field.Key, value);
            break;
        }
        case TCfgFieldKind::Check:
            file.WriteBool(m_section, field.Key, state.Checked);
            break;
        case TCfgFieldKind::Choice:
            // A choice is written as its position, not its device code; the import reads it back
            // as a position.
            file.WriteInteger(m_section, field.Key, state.Position);
            break;
        }
    }
    ExportExtra(file);
}

bool TCfgPageModel::ImportFromFile(const TProfileFile& file) {
    // A missing section returns false and changes nothing.
    if (!file.SectionExists(m_section))
        return false;
    // Every value is read and checked before the first field changes.
    QList<TCfgFieldState> states = m_states;
    for (int i = 0; i < m_fields.size(); ++i) {
        const TCfgField& field = m_fields[i];
        if (!field.Present || !field.Imported)
            continue;
        TCfgFieldState& state = states[i];
        int defaultNumber = 0;
        // ImportDefault serves as the numeric default for the Number, Check and Choice kinds.
        ParseProfileInteger(field.ImportDefault, defaultNumber);
        switch (field.Kind) {
        case TCfgFieldKind::Text: {
            QString text = file.ReadString(m_section, field.Key, field.ImportDefault);
            if (field.Normalize && !field.Normalize(text))
                throw EConvertError(QStringLiteral("%1 does not hold a valid value")
                                        .arg(FieldPlace(m_section, field.Key)));
            state.Text = text;
            break;
        }
        case TCfgFieldKind::Address: {
            const QString text = file.ReadString(m_section, field.Key, field.ImportDefault);
            quint32 address = 0;
            if (!ParseIpAddressText(text, address))
                throw EConvertError(QStringLiteral("%1: \"%2\" is not a valid IP address")
                                        .arg(FieldPlace(m_section, field.Key), text));
            // The address is stored in its formatted form, not as the file spelled it.
            state.Text = IpAddressText(address);
            break;
        }
        // A value that is no number is refused: a default in its place would go to the device.
        case TCfgFieldKind::Number:
            state.Text = QString::number(file.ReadNumber(m_section, field.Key, defaultNumber));
            break;
        case TCfgFieldKind::Check:
            state.Checked = file.ReadNumber(m_section, field.Key, defaultNumber) != 0;
            break;
        case TCfgFieldKind::Choice:
            state.Position = ClampPosition(file.ReadNumber(m_section, field.Key, defaultNumber),
                                           ChoiceCount(state));
            break;
        }
    }
    // The states are replaced only after every field was read.
    m_states = states;
    AfterImport();
    UpdateRules();
    SetModified(true);
    emit FieldsChanged();
    return true;
}

void TCfgPageModel::AfterEdit(int index) {
    // The order is: FieldEdited hook, rules, Modified, then the signal.
    FieldEdited(index);
    UpdateRules();
    SetModified(true);
    emit FieldsChanged();
}

void TCfgPageModel::SetText(int index, const QString& text) {
    const TCfgField& field = m_fields.at(index);
    TCfgFieldState& state = m_states[index];
    // Absent, read-only, check and choice fields, and unchanged texts, are ignored, so a no-op
    // never marks the page modified.
    if (!field.Present || !field.Editable || field.Kind == TCfgFieldKind::Check ||
        field.Kind == TCfgFieldKind::Choice || state.Text == text)
        return;
    state.Text = text;
    AfterEdit(index);
}

void TCfgPageModel::SetPosition(int index, int position) {
    const TCfgField& field = m_fields.at(index);
    TCfgFieldState& state = m_states[index];
    // A position outside the items is ignored without any error.
    if (!field.Present || !field.Editable || field.Kind != TCfgFieldKind::Choice ||
        !InRange(0, position, ChoiceCount(state) - 1) || state.Position == position)
        return;
    state.Position = position;
    AfterEdit(index);
}

void TCfgPageModel::SetChecked(int index, bool checked) {
    const TCfgField& field = m_fields.at(index);
    TCfgFieldState& state = m_states[index];
    if (!field.Present || !field.Editable || field.Kind != TCfgFieldKind::Check ||
        state.Checked == checked)
        return;
    state.Checked = checked;
    AfterEdit(index);
}

TCfgPageModel::TSnapshot TCfgPageModel::Snapshot() const {
    return TSnapshot{m_states, {}, m_modified};
}

void TCfgPageModel::Restore(const TSnapshot& snapshot) {
    // Restore puts the flag back without emitting PageModified and without running UpdateRules.
    m_states = snapshot.States;
    m_modified = snapshot.Modified;
    emit FieldsChanged();
}
