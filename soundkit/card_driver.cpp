#include "soundkit/card_driver.h"

#include "pc/machine.h"
#include "soundkit/setup_record.h"

namespace soundkit {

namespace {
// No card: nothing is ever heard, so nothing needs to be kept either.
class NoSound final : public CardDriver {
public:
    MemoryType memory_type() const override { return MemoryType::own_copy; }
    bool take_sample(pc::Machine&, pc::FarPtr) override { return true; }
    void release_sample(pc::Machine&, pc::FarPtr) override {}
    void stop(pc::Machine&) override {}
};

constexpr uint8_t last_card_type = 5;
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

std::unique_ptr<CardDriver> make_card_driver(pc::Machine&, const CardSettings& settings) {
    if (settings.card_type == 0 || settings.card_type > last_card_type) return std::make_unique<NoSound>();
    return nullptr;  // the Sound Blasters and the Gravis Ultrasound have no drivers yet
}

}  // namespace soundkit
