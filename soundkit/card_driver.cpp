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

// The Sound Blaster family: the kit mixes in software and plays from the
// program's copy of the data. Until the emulated cards exist, the mixed
// samples stay in the kit's memory, where tools and tests take them.
class SoftwareMixed final : public CardDriver {
public:
    explicit SoftwareMixed(MixFormat format) : format_(format) {}
    MemoryType memory_type() const override { return MemoryType::host; }
    bool take_sample(pc::Machine&, pc::FarPtr) override { return true; }
    void release_sample(pc::Machine&, pc::FarPtr) override {}
    void stop(pc::Machine&) override {}
    MixFormat mix_format() const override { return format_; }

private:
    MixFormat format_;
};

constexpr uint8_t sound_blaster_16 = 4;
constexpr uint8_t last_card_type = 5;

SampleFormat format_of(uint8_t card_type) {
    switch (card_type) {
    case 3:
        return SampleFormat::unsigned8_stereo;
    case sound_blaster_16:
        return SampleFormat::signed16_stereo;
    default:
        return SampleFormat::unsigned8_mono;
    }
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

std::unique_ptr<CardDriver> make_card_driver(pc::Machine&, const CardSettings& settings) {
    if (settings.card_type == 0 || settings.card_type > last_card_type) return std::make_unique<NoSound>();
    if (settings.card_type <= sound_blaster_16 && settings.mix_rate_hz != 0) {
        return std::make_unique<SoftwareMixed>(MixFormat{settings.mix_rate_hz, format_of(settings.card_type)});
    }
    return nullptr;  // no rate to mix at, or the Gravis Ultrasound, which has no driver yet
}

}  // namespace soundkit
