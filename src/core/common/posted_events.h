#pragma once
// Messages that windows post to each other (handled later from the event loop, never
// re-entrantly). The type numbers keep the message numbers of the window protocol.

#include <QEvent>
#include <utility>

enum TPostedEventType : int {
    WM_CFG_PAGE_MODIFIED = QEvent::User + 0x04CB,   // configuration page -> its dialog
    WM_DISCOVERY_RESPONSE = QEvent::User + 0x05F5,  // frame -> hosts view: one discovery answer
    WM_START_POLLS = QEvent::User + 0x05F6,         // hosts view -> itself
    WM_RESTART_POLLS = QEvent::User + 0x05F7,       // hosts view -> itself
    WM_MONITOR_POLL_FAILED = QEvent::User + 0x05F8, // device monitor -> itself: a poll failed
    WM_MONITOR_SHOW_FAILED = QEvent::User + 0x05F9, // device monitor -> itself: a display failed
    WM_CFG_PAGE_ERROR = QEvent::User + 0x05FA,      // configuration dialog -> itself
    WM_CFG_STORE_DONE = QEvent::User + 0x05FB,      // configuration dialog -> itself
};

// A posted message with a payload that the receiver owns once the event is delivered
// (and that is freed with the event when nobody takes it).
template <int EventType, typename Payload> class TPostedEvent : public QEvent {
public:
    explicit TPostedEvent(Payload payload = Payload{})
        : QEvent(static_cast<QEvent::Type>(EventType)), Data(std::move(payload)) {}
    Payload Data;
};
