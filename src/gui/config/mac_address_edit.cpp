/*
 * Sets up a masked MAC line edit and rewrites its typed keys through FilterMacKey, using an event
 * filter that belongs to the edit.
 */
#include "gui/config/mac_address_edit.h"

#include "core/config/cfg_mac_text.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

class TMacKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only key presses are filtered; every other event goes on to the edit unchanged.
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Keys that do not carry exactly one printable character pass untouched, and so do
        // Control, Alt or Meta shortcuts, so navigation and editing keys keep working.
        if (text.size() != 1 || !text[0].isPrint() ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return QObject::eventFilter(watched, event);
        // FilterMacKey gives a null character to drop the key, the same character to keep it, or a
        // replacement character.
        const QChar filtered = FilterMacKey(text[0]);
        if (filtered.isNull())
            return true; // dropped
        if (filtered == text[0])
            return QObject::eventFilter(watched, event);
        // The upper-case letter in place of the typed one.
        QKeyEvent upper(QEvent::KeyPress, key->key(), key->modifiers() & ~Qt::ShiftModifier,
                        QString(filtered), key->isAutoRepeat(), static_cast<quint16>(key->count()));
        // The replacement press goes straight to the edit, passing through its event filters
        // again, and the original press is swallowed.
        QCoreApplication::sendEvent(watched, &upper);
        return true;
    }
};

} // namespace

void InitMacAddressEdit(QLineEdit* edit) {
    edit->setInputMask(QStringLiteral("HH:HH:HH:HH:HH:HH;_"));
    // The filter is parented to the edit, so it is deleted along with it.
    edit->installEventFilter(new TMacKeyFilter(edit));
}
