// What the plant tells its broker: the broker's address as the operator
// writes it, and each reading's JSON.

#include "plant/BrokerMessages.h"
#include "plant/Inventory.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BrokerMessages, BrokerAddresses) {
    struct Case {
        const char* url;
        const char* host; // null: refused with `words`
        int port;
        bool tls;
        const char* prefixOrWords;
    };
    const std::vector<Case> cases = {
        {"mqtt://broker", "broker", 1883, false, "meters"},
        {"mqtt://broker:1884/plant/hall-2/", "broker", 1884, false, "plant/hall-2"},
        {"mqtts://[::1]/p", "::1", 8883, true, "p"},
        {"http://broker/p", nullptr, 0, false,
         "the broker's address is mqtt://HOST[:PORT]/PREFIX or mqtts://..., not "
         "\"http://broker/p\""},
        {"mqtt://broker:0/p", nullptr, 0, false,
         "the broker's port must be a number from 1 to 65535, not \"0\""},
        {"mqtt://broker/p/#", nullptr, 0, false,
         "the topic prefix \"p/#\" may hold no wildcard (+ #) and no empty level"},
        {"mqtt://u:secret@broker/p", nullptr, 0, false,
         "the broker's address holds no user or password: give them in the environment "
         "(METERCTL_MQTT_USER, METERCTL_MQTT_PASSWORD) or with --mqtt-auth"},
        {"mqtt:///p", nullptr, 0, false, "the broker's address \"mqtt:///p\" names no host"},
        // Whatever else is wrong with it, an address with a password is not quoted.
        {"mqqt://u:secret@broker/p", nullptr, 0, false,
         "the broker's address holds no user or password: give them in the environment "
         "(METERCTL_MQTT_USER, METERCTL_MQTT_PASSWORD) or with --mqtt-auth"},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto t = plant::parseMqttUrl(c.url, why);
        if (!c.host) {
            EXPECT_FALSE(t) << c.url;
            EXPECT_EQ(why, c.prefixOrWords);
            continue;
        }
        ASSERT_TRUE(t) << c.url << ": " << why;
        EXPECT_EQ(t->host, c.host);
        EXPECT_EQ(t->port, c.port);
        EXPECT_EQ(t->tls, c.tls);
        EXPECT_EQ(t->prefix, c.prefixOrWords);
    }
}

TEST(BrokerMessages, ReadingPayloads) {
    const platform::LocalTime when{1'797'534'326'502, 3600};
    plant::InventoryMeter plain, scaled;
    scaled.scale = 0.1;
    scaled.unit = "kg \"net\"";
    EXPECT_EQ(plant::readingPayload(when, "+00024.7", plain),
              R"({"time":"2026-12-17T19:05:26.502+01:00","reading":"+00024.7","value":24.7})");
    EXPECT_EQ(plant::readingPayload(when, "+00024.7", scaled),
              R"({"time":"2026-12-17T19:05:26.502+01:00","reading":"+00024.7","value":2.47,)"
              R"("unit":"kg \"net\""})");
    EXPECT_EQ(plant::readingPayload(when, "*", plain),
              R"({"time":"2026-12-17T19:05:26.502+01:00","reading":"*","value":null})");
}

} // namespace
