// The posted messages keep the numbers of the window protocol, under the protocol's names.

#include "core/common/posted_events.h"

#include <QString>
#include <gtest/gtest.h>

// Each case ties an event constant to its protocol number and its name, and the name is streamed
// into any failed expectation so the report says which constant broke.
TEST(PostedEvents, NamesKeepTheirMessageNumbers) {
    struct Case {
        int type;
        int number;
        const char* name;
    };
    const Case cases[] = {
        {WM_CFG_PAGE_MODIFIED, 0x04CB, "WM_CFG_PAGE_MODIFIED"},
        {WM_DISCOVERY_RESPONSE, 0x05F5, "WM_DISCOVERY_RESPONSE"},
        {WM_START_POLLS, 0x05F6, "WM_START_POLLS"},
        {WM_RESTART_POLLS, 0x05F7, "WM_RESTART_POLLS"},
        {WM_MONITOR_POLL_FAILED, 0x05F8, "WM_MONITOR_POLL_FAILED"},
        {WM_MONITOR_SHOW_FAILED, 0x05F9, "WM_MONITOR_SHOW_FAILED"},
        {WM_CFG_PAGE_ERROR, 0x05FA, "WM_CFG_PAGE_ERROR"},
        {WM_CFG_STORE_DONE, 0x05FB, "WM_CFG_STORE_DONE"},
    };
    for (const Case& c : cases) {
        // The type must equal QEvent::User plus the protocol number and must not pass
        // QEvent::MaxUser, the top of the range Qt keeps for application event types.
        EXPECT_EQ(c.type, QEvent::User + c.number) << c.name;
        EXPECT_LE(c.type, QEvent::MaxUser) << c.name;
    }
}

TEST(PostedEvents, APostedEventCarriesItsTypeAndPayload) {
    // The event type is a template parameter and the payload a constructor argument; type() must
    // report the first and Data must hold the second.
    TPostedEvent<WM_CFG_PAGE_ERROR, int> event(3);
    EXPECT_EQ(event.type(), static_cast<QEvent::Type>(WM_CFG_PAGE_ERROR));
    EXPECT_EQ(event.Data, 3);
}
