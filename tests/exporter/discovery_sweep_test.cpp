// The exporter's discovery against simulated devices in-process: the station's two requests
// to every address, the types the answers name, the names read after, pacing and the end.

#include "exporter/discovery_sweep.h"

#include "core/snmp/orv_manager.h"
#include "core/snmp/snmp_codec.h"
#include "devsim/sim_device.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Boot time passed to every simulated device; each test's clock starts 10 000 later.
constexpr int64_t kBoot = 1'000'000;

// The device number is the address's last byte, so 0x7F000102 gets number 2. The MAC and name are
// derived from the address, type and number by the helpers.
std::unique_ptr<TSimDevice> Device(uint8_t type, quint32 address, bool oldModel = false) {
    TDeviceIdentity id;
    id.Number = static_cast<int>(address & 0xFF);
    id.Address = address;
    id.ProductType = type;
    id.Features = DefaultFeatures(type);
    id.Mac = DeviceMac(address);
    id.Name = DeviceName(type, id.Number);
    id.OldModel = oldModel;
    return std::make_unique<TSimDevice>(id, "public", "private", kBoot);
}

// Delivers every datagram to the device at its address and the answers back; returns how
// many went out.
int Exchange(TDiscoverySweep& sweep, std::map<quint32, std::unique_ptr<TSimDevice>>& devices,
             int64_t now) {
    // A datagram to an address with no device is dropped like a silent host, yet it still counts
    // in the return value. Every answer that decodes must be accepted by the sweep.
    const std::vector<TPollDatagram> outgoing = sweep.TakeOutgoing();
    for (const TPollDatagram& d : outgoing) {
        const auto it = devices.find(d.To.Address);
        if (it == devices.end())
            continue;
        bool reset = false;
        const std::optional<QByteArray> answer = it->second->Handle(
            d.Datagram.constData(), static_cast<size_t>(d.Datagram.size()), now, reset);
        TSnmpMessage message;
        if (answer && SnmpCodec::Decode(*answer, message)) {
            EXPECT_TRUE(sweep.Receive(message, TUdpPeer{d.To.Address, d.To.Port}, now));
        }
    }
    return static_cast<int>(outgoing.size());
}

TEST(DiscoverySweep, FindsTypesThenNamesAndEnds) {
    SnmpCodec::Initialize();
    std::map<quint32, std::unique_ptr<TSimDevice>> devices;
    devices[0x7F000101] = Device(ptLX310, 0x7F000101, true); // answers the feature request only
    devices[0x7F000102] = Device(ptBridge, 0x7F000102);
    devices[0x7F000103] = Device(ptRouter, 0x7F000103);
    TDiscoverySweep sweep(161, "public");
    int64_t now = kBoot + 10'000;
    // 0x7F000104 has no device, so only three addresses can answer.
    sweep.Start({0x7F000101, 0x7F000102, 0x7F000103, 0x7F000104}, now);
    EXPECT_TRUE(sweep.Running());
    // Four addresses with two requests each make 8 datagrams.
    EXPECT_EQ(Exchange(sweep, devices, now), 8); // two requests per address
    EXPECT_EQ(sweep.NextDue(now), now + TDiscoverySweep::kListenMs);
    // One millisecond before the listen window closes, no further requests go out.
    sweep.RunDue(now + TDiscoverySweep::kListenMs - 1);
    EXPECT_EQ(Exchange(sweep, devices, now), 0);
    now += TDiscoverySweep::kListenMs;
    sweep.RunDue(now);
    // The Router is not among the managed types, so it gets no name request and ends with Named
    // false.
    EXPECT_EQ(Exchange(sweep, devices, now), 2) << "names of the two devices of managed types";
    // No result is available until the name window has closed.
    EXPECT_FALSE(sweep.TakeResult().has_value());
    now += TDiscoverySweep::kNameListenMs;
    sweep.RunDue(now);
    EXPECT_FALSE(sweep.Running());
    const std::optional<std::vector<TDiscoveredDevice>> found = sweep.TakeResult();
    ASSERT_TRUE(found.has_value());
    // The silent 0x7F000104 is absent; the three found come back in address order.
    ASSERT_EQ(found->size(), 3u);
    EXPECT_EQ((*found)[0].ProductType, ptLX310);
    EXPECT_EQ((*found)[0].Name, devices[0x7F000101]->Identity().Name);
    EXPECT_TRUE((*found)[0].Named);
    EXPECT_EQ((*found)[1].ProductType, ptBridge);
    EXPECT_TRUE((*found)[1].Named);
    EXPECT_EQ((*found)[2].ProductType, ptRouter);
    EXPECT_FALSE((*found)[2].Named);
    // TakeResult hands the result over once; a second call finds nothing.
    EXPECT_FALSE(sweep.TakeResult().has_value());
}

// 2000 addresses with two requests each make 4000 datagrams.
TEST(DiscoverySweep, PacesItsRequestsAndTakesOnlyItsOwnAnswers) {
    SnmpCodec::Initialize();
    std::vector<quint32> addresses;
    for (quint32 i = 1; i <= 2000; ++i)
        addresses.push_back(0x0A000000 + i);
    TDiscoverySweep sweep(161, "public");
    const int64_t now = 0;
    sweep.Start(addresses, now);
    const int burst = static_cast<int>(TDiscoverySweep::kSendBurst);
    // Start releases kSendBurst datagrams at once; every later millisecond releases at most 20
    // more, within the slack of 2.
    int sent = static_cast<int>(sweep.TakeOutgoing().size());
    EXPECT_EQ(sent, burst);
    // Then 20 datagrams per millisecond: 4000 in all after about 175 ms.
    int64_t allSentAt = -1;
    for (int64_t t = 1; t <= 400 && allSentAt < 0; ++t) {
        sweep.RunDue(now + t);
        sent += static_cast<int>(sweep.TakeOutgoing().size());
        EXPECT_LE(sent, burst + 20 * t + 2);
        if (sent == 4000)
            allSentAt = t;
    }
    EXPECT_EQ(sent, 4000);
    // The last datagram goes out near (4000 - burst) / 20 ms, give or take 2.
    EXPECT_NEAR(static_cast<double>(allSentAt), (4000.0 - burst) / 20, 2);

    // A product-type answer carrying the discovery request id from an address in the sweep. It is
    // refused from port 1161 because the sweep was built for 161, refused again with another
    // request id, and accepted only with both matching.
    TSnmpMessage answer;
    answer.PduType = pduGetResponse;
    answer.RequestId = DISCOVERY_REQUEST_ID;
    answer.Variables.push_back(TSnmpVariable::Text(QString::fromLatin1(kDiscoveryProductOid),
                                                   snmpInteger, QStringLiteral("5")));
    EXPECT_FALSE(sweep.Receive(answer, TUdpPeer{0x0A000001, 1161}, now)) << "not the agent port";
    answer.RequestId = 77;
    EXPECT_FALSE(sweep.Receive(answer, TUdpPeer{0x0A000001, 161}, now)) << "not its request";
    answer.RequestId = DISCOVERY_REQUEST_ID;
    EXPECT_TRUE(sweep.Receive(answer, TUdpPeer{0x0A000001, 161}, now));
}

} // namespace
