#include "soundkit/card_driver.h"

#include "pc/pc.h"
#include "soundkit/setup_record.h"
#include "soundkit/sound_blaster_driver.h"
#include "soundkit/ultrasound_driver.h"

namespace soundkit {

namespace {
// No card: nothing is ever heard, so nothing needs to be kept either.
class NoSound final : public CardDriver {
public:
    MemoryType memory_type() const override { return MemoryType::own_copy; }
    bool take_sample(pc::Cpu&, pc::FarPtr) override { return true; }
    void release_sample(pc::Cpu&, pc::FarPtr) override {}
    void stop(pc::Cpu&) override {}
};

template <typename Driver>
std::unique_ptr<CardDriver> started(std::unique_ptr<Driver> driver, pc::Cpu& m) {
    if (!driver->start(m)) return nullptr;
    return driver;
}
}  // namespace

CardSettings read_card_settings(pc::Memory& memory, pc::FarPtr record) {
    CardSettings s;
    s.card_type = memory.read8(record + setup_record::card_type);
    s.io_port = memory.read16(record + setup_record::io_port);
    s.irq = memory.read8(record + setup_record::irq);
    s.dma_channel = memory.read8(record + setup_record::dma_channel);
    s.mix_rate_hz = memory.read16(record + setup_record::mix_rate);
    return s;
}

std::unique_ptr<CardDriver> make_card_driver(pc::Cpu& m, const CardSettings& settings, SampleSource& samples) {
    // No card is wired at any other port, and a driver's offsets from one past
    // the top of the port range would wrap round onto the PC's own chips.
    const bool card_port = pc::card_wiring::offers(pc::card_wiring::io_ports, settings.io_port);
    switch (settings.card_type) {
    case card_type::sound_blaster:
    case card_type::sound_blaster_high_speed:
    case card_type::sound_blaster_pro:
    case card_type::sound_blaster_16:
        if (!card_port) return nullptr;
        return started(std::make_unique<SoundBlasterDriver>(m, settings, samples), m);
    case card_type::ultrasound:
        if (!card_port) return nullptr;
        return started(std::make_unique<UltrasoundDriver>(m, settings), m);
    default:
        return std::make_unique<NoSound>();
    }
}

}  // namespace soundkit
