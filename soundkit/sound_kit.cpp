#include "soundkit/sound_kit.h"

#include "pc/pc.h"
#include "soundkit/kit.h"

namespace soundkit {

namespace {
// pushf; cli ... popf: the interrupt flag comes back as it was, so an
// operation called with interrupts off (from an interrupt handler) leaves them off.
template <typename Body>
auto shielded(pc::Cpu& m, Body body) {
    const bool was_enabled = m.interrupts_enabled();
    m.disable();
    const auto result = body(m.library<Kit>());
    if (was_enabled) m.enable();
    return result;
}
}  // namespace

int sound_kit_init(pc::Cpu& m, pc::FarPtr setup_record) {
    return shielded(m, [&](Kit& kit) {
        if (kit.started()) return 1;
        return kit.start(read_card_settings(m.memory(), setup_record));
    });
}

int sound_kit_done(pc::Cpu& m) {
    return shielded(m, [](Kit& kit) { return kit.stop(); });
}

int sound_kit_upload_sample(pc::Cpu& m, pc::FarPtr sample) {
    return shielded(m, [&](Kit& kit) { return kit.upload_sample(sample); });
}

uint16_t sound_kit_memory_type(pc::Cpu& m) {
    return shielded(m, [](Kit& kit) { return static_cast<uint16_t>(kit.memory_type()); });
}

int sound_kit_free_sample(pc::Cpu& m, pc::FarPtr sample) {
    return shielded(m, [&](Kit& kit) { return kit.free_sample(sample); });
}

// The cards' own interrupts mix and tick the music: the poll has nothing left to do.
void sound_kit_poll(pc::Cpu&) {}

void sound_kit_setup_voices(pc::Cpu& m, uint16_t count, uint16_t amplification) {
    shielded(m, [&](Kit& kit) {
        kit.setup_voices(count, amplification);
        return 0;
    });
}

void sound_kit_set_music_volume(pc::Cpu& m, uint16_t volume) {
    shielded(m, [&](Kit& kit) {
        kit.set_music_volume(volume);
        return 0;
    });
}

int sound_kit_play_music(pc::Cpu& m, pc::FarPtr module) {
    return shielded(m, [&](Kit& kit) { return kit.play_music(module); });
}

void sound_kit_stop_music(pc::Cpu& m) {
    shielded(m, [](Kit& kit) {
        kit.stop_music();
        return 0;
    });
}

int sound_kit_play_sample(pc::Cpu& m, uint16_t voice, pc::FarPtr sample) {
    return shielded(m, [&](Kit& kit) { return kit.play_sample(voice, sample); });
}

}  // namespace soundkit
