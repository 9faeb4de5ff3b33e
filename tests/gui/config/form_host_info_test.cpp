/*
 * Tests that a window built on TFormHostInfo keeps its own copy of the device record and opens a
 * manager with a 1000 timeout. It also tests that FindHostWindow returns, from the subwindows of a
 * QMdiArea, the first host window whose address matches the text exactly.
 */
#include "gui/config/form_host_info.h"

#include <QMdiArea>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Mixing QWidget with TFormHostInfo lets the test window be a QMdiArea subwindow that
// FindHostWindow can recognise as a host window.
class THostWindow : public QWidget, public TFormHostInfo {
public:
    explicit THostWindow(const QString& address) : TFormHostInfo(Device(address)) {}

private:
    // Static because it must build the record before the TFormHostInfo base is constructed; only
    // the address and a product type of 1 are filled.
    static TDeviceInfo Device(const QString& address) {
        TDeviceInfo device;
        device.Address = address;
        device.ProductType = 1;
        return device;
    }
};

} // namespace

TEST(FormHostInfo, CopiesTheRecordAndOpensItsOwnManager) {
    TDeviceInfo device;
    device.Address = QStringLiteral("127.0.0.9");
    device.DeviceName = QStringLiteral("lobby");
    THostWindow window(device.Address);
    // Changing the caller's record after construction shows that the window holds its own copy,
    // not a reference.
    device.Address = QStringLiteral("changed");
    EXPECT_EQ(window.HostInfo.Address, QStringLiteral("127.0.0.9"));
    ASSERT_NE(window.Manager, nullptr);
    EXPECT_TRUE(window.Manager->IsOpen());
    EXPECT_EQ(window.Manager->RequestTimeout, 1000);
}

TEST(FormHostInfo, FindHostWindowMatchesTheExactAddressOfAHostWindowOnly) {
    QMdiArea area;
    area.addSubWindow(new QWidget); // not a host window
    auto* first = new THostWindow(QStringLiteral("127.0.0.5"));
    auto* second = new THostWindow(QStringLiteral("127.0.0.6"));
    area.addSubWindow(first);
    area.addSubWindow(second);
    // The twin is added after the first window, so the lookup must return the earliest match, not
    // the latest.
    area.addSubWindow(new THostWindow(QStringLiteral("127.0.0.5"))); // a later twin
    EXPECT_EQ(FindHostWindow(&area, QStringLiteral("127.0.0.5")), first);
    EXPECT_EQ(FindHostWindow(&area, QStringLiteral("127.0.0.6")), second);
    EXPECT_EQ(FindHostWindow(&area, QStringLiteral("127.0.0.7")), nullptr);
    EXPECT_EQ(FindHostWindow(&area, QStringLiteral("127.0.0.50")), nullptr);
    EXPECT_EQ(FindHostWindow(nullptr, QStringLiteral("127.0.0.5")), nullptr);
}
