/*
 * Maps a received trap to an event kind for the sender's product type and raises it; traps with no
 * kind are dropped. The text and Detail are adjusted per trap kind.
 */
#include "core/events/trap_events.h"

#include "core/events/event_engine.h"

void TTrapEvents::Received(const QString& agent, const TTrapClass& trap, const QString& description,
                           const std::optional<THostRef>& sender, bool tableKnown) {
    // Without a table entry the product type is ptUnknown, so the kind is chosen as for an unknown
    // product.
    const uint8_t productType = sender ? sender->ProductType : uint8_t(ptUnknown);
    const std::optional<TEventKind> kind = EventKindOfTrap(trap.Kind, productType);
    if (!kind)
        return;
    TEventInput input;
    input.Kind = *kind;
    input.Host = agent;
    input.Name = sender ? sender->Name : QString();
    input.ProductType = productType;
    input.Text = description;
    if (trap.Kind == TTrapKind::AuthenticationFailure)
        input.Text = QStringLiteral("%1 (reported by %2)").arg(description, agent);
    if (!sender && tableKnown)
        input.Text += QStringLiteral(" (unknown sender: not in the hosts table)");
    if (trap.Kind == TTrapKind::LinkDown || trap.Kind == TTrapKind::LinkUp)
        input.Detail = trap.Interface;
    else if (trap.Kind == TTrapKind::EnterpriseSpecific)
        input.Detail = QString::number(trap.Specific);
    m_engine.Raise(input);
}
