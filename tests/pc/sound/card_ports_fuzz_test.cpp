// Random port traffic at the sound cards, the DMA controller, the speaker's
// ports and the interrupt masks, with short waits between: whatever a program
// writes and reads there, nothing faults and the machine's time goes on.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/card_programming.h"
#include "support/test_machine.h"

namespace {

constexpr int64_t ms = pc::ps_per_ms;

// The ports of one card set-up, weighted towards the ones that take commands.
std::vector<uint16_t> card_ports(uint16_t sb, uint16_t gus) {
    std::vector<uint16_t> ports;
    for (uint16_t p = 0x0; p <= 0xF; ++p) ports.push_back(sb + p);
    for (int i = 0; i < 6; ++i) ports.push_back(sb + 0xC);
    for (uint16_t p : {0x0, 0x6, 0x8, 0x9, 0xB, 0xF}) ports.push_back(gus + p);
    for (uint16_t p = 0x102; p <= 0x107; ++p) {
        for (int i = 0; i < 3; ++i) ports.push_back(gus + p);
    }
    for (uint16_t p = 0x00; p <= 0x0F; ++p) ports.push_back(p);
    for (uint16_t p : {0x81, 0x82, 0x83, 0x87, 0x61, 0x42, 0x43, 0x21, 0xA1}) ports.push_back(p);
    return ports;
}

TEST(CardPorts, RandomTrafficNeverFaultsAndTimeGoesOn) {
    for (const pc::SoundBlasterModel model :
         {pc::SoundBlasterModel::sound_blaster_2, pc::SoundBlasterModel::sound_blaster_pro,
          pc::SoundBlasterModel::sound_blaster_16}) {
        test::TestMachine t({}, test::card_settings(model, {0x220, 5, 1}, true, {0x240, 11, 3}));
        t.host.keep_audio = true;
        pc::Machine& m = t.machine;
        const std::vector<uint16_t> ports = card_ports(0x220, 0x240);
        std::mt19937 random(static_cast<uint32_t>(model));
        for (int i = 0; i < 20000; ++i) {
            const uint16_t port = ports[random() % ports.size()];
            const auto value = static_cast<uint8_t>(random());
            switch (random() % 8) {
            case 0:
                m.inp(port);
                break;
            case 1:
                m.wait_until(m.now_ps() + static_cast<int64_t>(random() % 2000) * pc::ps_per_us);
                break;
            default:
                m.outp(port, value);
                break;
            }
        }
        const int64_t before = m.now_ps();
        m.wait_until(before + 50 * ms);
        EXPECT_GE(m.now_ps(), before + 50 * ms);
    }
}

}  // namespace
