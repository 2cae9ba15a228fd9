#pragma once

#include <cstdint>

#include "pc/pc.h"

// The sound effect: a RIFF WAVE of 8-bit mono PCM with the canonical 44-byte
// header, read into a SampleRecord (soundkit/records.h) whose data goes to
// the sound kit. Released with free_sample (sound/module_loader.h).
namespace korvax {

// Reads the WAVE from `offset` on; null with `sound_error` set on failure.
pc::FarPtr load_sample(pc::Cpu& m, const char* path, uint32_t offset);

}  // namespace korvax
