#pragma once

#include <cstdint>

#include "pc/pc.h"
#include "soundkit/card_driver.h"

// The sound kit's operations as the program calls them. Each one shields
// itself from interrupts while it works and returns 0 for success.
namespace soundkit {

// Starts the kit with the card the 8-byte setup record names. Refused when
// the kit is running already or the card cannot be driven.
int sound_kit_init(pc::Cpu& m, pc::FarPtr setup_record);
// Silences the card and removes the kit's interrupt handlers; refused when not started.
int sound_kit_done(pc::Cpu& m);

// Takes a SampleRecord with `sample_data` and `length` set: decodes its data
// in place (delta coding, then unsigned to signed) and hands it to the card.
// Refused before the kit is started and when the card has no room.
int sound_kit_upload_sample(pc::Cpu& m, pc::FarPtr sample);
// 0 while not started, 1 when the kit plays from the program's copy of the
// data, 2 when it keeps its own (card memory, or no sound).
uint16_t sound_kit_memory_type(pc::Cpu& m);
// Releases whatever the kit holds for the sample; harmless for a sample it does not hold.
int sound_kit_free_sample(pc::Cpu& m, pc::FarPtr sample);

// The kit's periodic work, mixing and music ticks; safe at interrupt level,
// nothing while the kit is not started.
void sound_kit_poll(pc::Cpu& m);
// From now on only voices 0 to count - 1 sound; amplification is the software
// mixer's gain (below 16 counts as 16), for the Sound Blaster family.
void sound_kit_setup_voices(pc::Cpu& m, uint16_t count, uint16_t amplification);
// The music master volume, 0-255 (above counts as 255); it and the effects' start at 255.
void sound_kit_set_music_volume(pc::Cpu& m, uint16_t volume);
// Plays a ModuleRecord from order entry 0, round and round; refused before
// the kit is started and when the order list has nothing to play.
int sound_kit_play_music(pc::Cpu& m, pc::FarPtr module);
// The music voices fall silent and the player stops.
void sound_kit_stop_music(pc::Cpu& m);
// Starts an uploaded SampleRecord from its beginning on a voice (0-15) at its
// `period` and `volume`, cutting off what the voice played.
int sound_kit_play_sample(pc::Cpu& m, uint16_t voice, pc::FarPtr sample);

}  // namespace soundkit
