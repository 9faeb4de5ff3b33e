/*
 * Exercises the four-field IPv4 editor TphIPAddress with GoogleTest and QtTest: its size and
 * values at creation, how the fields pack into one 32-bit value, when OnChange, OnFieldChange,
 * OnEnter and OnExit fire, the per-field range validator, tab order across several controls, and
 * parsing of address text through TextToIPAddress. The tests rely on two views of the address.
 * Field1 to Field4 return cached values that the setters update, and that change when an edited
 * field is left. Value and Blank follow the edits' current text. The focus tests need an active
 * window and skip where the platform cannot give one.
 */
#include "gui/controls/ph_ip_address.h"

#include "core/common/error.h"
#include "core/common/ipv4.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Sends a synthetic FocusOut straight to the edit, so the control's leave handling runs without
// moving real focus or needing an active window.
void Leave(QWidget* edit) {
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &focusOut);
}
} // namespace

TEST(IPAddressTest, DefaultsAtCreation) {
    TphIPAddress ip;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ip.Field(i), 0);
    EXPECT_EQ(ip.Value(), 0u);
    EXPECT_FALSE(ip.Blank()); // the cached zeros are shown
    // The size hint is 151 by 25, and the widget already has that size when created.
    EXPECT_EQ(ip.sizeHint(), QSize(151, 25));
    EXPECT_EQ(ip.width(), 151);
    EXPECT_EQ(ip.height(), 25);
    // The TabFocus bit must be set for the control to be reachable from the keyboard.
    EXPECT_NE(ip.focusPolicy() & Qt::TabFocus, 0);
}

TEST(IPAddressTest, FieldsPackIntoValue) {
    struct TCase {
        uint8_t F[4];
        uint32_t Value;
    };
    const TCase cases[] = {
        {{192, 168, 1, 10}, 0xC0A8010Au},
        {{255, 255, 255, 255}, 0xFFFFFFFFu},
        {{10, 0, 0, 1}, 0x0A000001u},
    };
    for (const TCase& c : cases) {
        TphIPAddress ip;
        ip.SetField1(c.F[0]);
        ip.SetField2(c.F[1]);
        ip.SetField3(c.F[2]);
        ip.SetField4(c.F[3]);
        EXPECT_EQ(ip.Value(), c.Value);
        EXPECT_EQ(ip.Field1(), c.F[0]);
        EXPECT_EQ(ip.Field4(), c.F[3]);
        // The setter also writes the field's edit text; this is checked on the second field.
        EXPECT_EQ(ip.FieldEdit(1)->text(), QString::number(c.F[1]));
    }
}

TEST(IPAddressTest, OnlyARealChangeIsSentAndReported) {
    TphIPAddress ip;
    QSignalSpy change(&ip, &TphIPAddress::OnChange);
    ip.SetField1(0); // already 0: nothing sent
    EXPECT_EQ(change.count(), 0);
    // A change from 0 to 10 sends exactly one OnChange and writes "10" into the first edit.
    ip.SetField1(10);
    EXPECT_EQ(change.count(), 1);
    EXPECT_EQ(ip.FieldEdit(0)->text(), QStringLiteral("10"));
    // Setting the same value again sends nothing, so the count stays at one.
    ip.SetField1(10);
    EXPECT_EQ(change.count(), 1);
}

TEST(IPAddressTest, ClearedFieldsAreBlank) {
    TphIPAddress ip;
    ip.SetField1(192);
    for (int i = 0; i < 4; ++i)
        ip.FieldEdit(i)->clear();
    // Blank holds once all four edits are empty, and Value then reads 0.
    EXPECT_TRUE(ip.Blank());
    EXPECT_EQ(ip.Value(), 0u);
    // The cache still holds what was set: the getters do not read the fields.
    EXPECT_EQ(ip.Field1(), 192);
}

TEST(IPAddressTest, OperatorEditOfAFieldIsReportedWhenLeft) {
    TphIPAddress ip;
    QSignalSpy change(&ip, &TphIPAddress::OnChange);
    QSignalSpy field(&ip, &TphIPAddress::OnFieldChange);
    QLineEdit* second = ip.FieldEdit(1);
    second->selectAll();
    QTest::keyClicks(second, QStringLiteral("77"));
    // Two keystrokes may each report a change, so only at least one OnChange is required.
    EXPECT_GE(change.count(), 1);
    EXPECT_EQ(field.count(), 0);
    EXPECT_EQ(ip.Field2(), 0); // not yet: only leaving the field updates the cache
    // Value reads the edit text at once: 77 in the second field is 0x4D in the second-highest
    // byte, giving 0x004D0000.
    EXPECT_EQ(ip.Value(), 0x004D0000u);
    Leave(second);
    ASSERT_EQ(field.count(), 1);
    // The OnFieldChange arguments are the zero-based field index (1) and the new value (77).
    EXPECT_EQ(field[0][0].toInt(), 1);
    EXPECT_EQ(field[0][1].toInt(), 77);
    EXPECT_EQ(ip.Field2(), 77);
    Leave(second); // left again without an edit: nothing
    EXPECT_EQ(field.count(), 1);
}

TEST(IPAddressTest, ValidatorKeepsFieldsInRange) {
    TphIPAddress ip;
    QLineEdit* first = ip.FieldEdit(0);
    first->clear();
    // The validator refuses the final "0" because 300 exceeds 255, which leaves "30".
    QTest::keyClicks(first, QStringLiteral("300"));
    EXPECT_EQ(first->text(), QStringLiteral("30"));
    first->clear();
    QTest::keyClicks(first, QStringLiteral("255"));
    EXPECT_EQ(first->text(), QStringLiteral("255"));
}

TEST(IPAddressTest, FocusEnterAndExitOfTheWholeControl) {
    QWidget form;
    auto* ip = new TphIPAddress(&form);
    auto* other = new QLineEdit(&form);
    other->move(0, 40);
    form.show();
    QApplication::setActiveWindow(&form);
    if (!QTest::qWaitForWindowActive(&form))
        GTEST_SKIP() << "no window activation on this platform";
    // Focus starts outside the control, so moving into field 0 counts as entering it.
    other->setFocus();
    QSignalSpy enter(ip, &TphIPAddress::OnEnter);
    QSignalSpy exit(ip, &TphIPAddress::OnExit);
    ip->FieldEdit(0)->setFocus();
    EXPECT_EQ(enter.count(), 1);
    ip->FieldEdit(2)->setFocus(); // inside: no event
    EXPECT_EQ(enter.count(), 1);
    EXPECT_EQ(exit.count(), 0);
    other->setFocus();
    EXPECT_EQ(exit.count(), 1);
}

// Two address controls between two edits: each control is one stop in both directions,
// whichever field the focus is in, and entering one puts the focus in its first field.
TEST(IPAddressTest, EachControlIsOneTabStop) {
    QWidget form;
    auto* before = new QLineEdit(&form);
    auto* first = new TphIPAddress(&form);
    auto* second = new TphIPAddress(&form);
    auto* after = new QLineEdit(&form);
    first->move(0, 30);
    second->move(0, 60);
    after->move(0, 90);
    form.show();
    QApplication::setActiveWindow(&form);
    if (!QTest::qWaitForWindowActive(&form))
        GTEST_SKIP() << "no window activation on this platform";
    // The focus widget is read again after each key, because every key click moves it.
    const auto focus = [] { return QApplication::focusWidget(); };
    const auto tab = [&](bool forward) {
        if (forward)
            QTest::keyClick(focus(), Qt::Key_Tab);
        else
            QTest::keyClick(focus(), Qt::Key_Backtab, Qt::ShiftModifier);
    };
    before->setFocus();
    tab(true);
    EXPECT_EQ(focus(), first->FieldEdit(0));
    tab(true);
    EXPECT_EQ(focus(), second->FieldEdit(0));
    tab(true);
    EXPECT_EQ(focus(), after);
    tab(false);
    EXPECT_EQ(focus(), second->FieldEdit(0));
    tab(false);
    EXPECT_EQ(focus(), first->FieldEdit(0));
    tab(false);
    EXPECT_EQ(focus(), before);
    for (int field = 0; field < 4; ++field) {
        SCOPED_TRACE(field);
        // Mouse-reason focus lands in any field, as a click would, rather than in field 0 as Tab
        // entry does.
        second->FieldEdit(field)->setFocus(Qt::MouseFocusReason);
        tab(true);
        EXPECT_EQ(focus(), after);
        second->FieldEdit(field)->setFocus(Qt::MouseFocusReason);
        tab(false);
        EXPECT_EQ(focus(), first->FieldEdit(0));
    }
    // A disabled control is passed over.
    second->setEnabled(false);
    // From the last field of the first control, Tab must pass over the disabled second control.
    first->FieldEdit(3)->setFocus(Qt::MouseFocusReason);
    tab(true);
    EXPECT_EQ(focus(), after);
}

// A configuration file's address text into the control (the trap and SNMP row editors, the
// page binder): the one address rule of core/common/ipv4.h.
TEST(IPAddressTest, TextToIPAddressFollowsTheOneAddressRule) {
    struct TCase {
        const char* Text;
        const char* Shown; // nullptr: refused
        bool ListError;    // refused for too few parts
    };
    const TCase cases[] = {
        {"10.0.0.254", "10.0.0.254", false},
        {"192.168.001.010", "192.168.1.10", false}, // leading zeros are decimal
        {" 10.0.0.1 ", "10.0.0.1", false},
        {"1.2.3.4.5", nullptr, false},
        {"300.1.2.3", nullptr, false}, // not kept to its low 8 bits
        {"1.2.3.-4", nullptr, false},
        {"1. 2.3.4", nullptr, false},
        {"10.x.0.1", nullptr, false},
        {"1.2.3", nullptr, true},
        {"", nullptr, true},
    };
    for (const TCase& c : cases) {
        TphIPAddress ip;
        TextToIPAddress(QStringLiteral("9.9.9.9"), &ip);
        const QString text = QString::fromLatin1(c.Text);
        if (c.Shown) {
            TextToIPAddress(text, &ip);
            EXPECT_EQ(FormatIpv4(ip.Value()), QString::fromLatin1(c.Shown)) << c.Text;
            continue;
        }
        // Text with too few parts throws EListError; any other malformed text throws
        // EConvertError.
        if (c.ListError) {
            EXPECT_THROW(TextToIPAddress(text, &ip), EListError) << c.Text;
        } else {
            EXPECT_THROW(TextToIPAddress(text, &ip), EConvertError) << c.Text;
        }
        EXPECT_EQ(FormatIpv4(ip.Value()), QStringLiteral("9.9.9.9")) << c.Text; // untouched
    }
}
