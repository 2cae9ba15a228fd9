#pragma once

#include <cstdint>

#include "pc/pc.h"

// The music module: a RIFF file of form type "DSMF" read into one
// ModuleRecord in far memory (soundkit/records.h), whose instruments go to
// the sound kit as they are read. Failures return null with `sound_error` set.
namespace korvax {

// Reads the module from `offset` on, so that it may sit inside a larger file.
pc::FarPtr load_module(pc::Cpu& m, const char* path, uint32_t offset);
// Releases a record made by load_module and everything it holds; null is ignored.
void free_module(pc::Cpu& m, pc::FarPtr module);

// One INST chunk's data, read from the file's current position: a
// SampleRecord with its data handed to the kit.
pc::FarPtr load_instrument(pc::Cpu& m, int file);
// One PATT chunk's data: the whole block, its length word included.
pc::FarPtr load_pattern(pc::Cpu& m, int file);

// A SampleRecord, with what the kit holds for it and the host copy of its
// data where the kit plays from that; null is ignored.
void free_sample(pc::Cpu& m, pc::FarPtr sample);
void free_pattern(pc::Cpu& m, pc::FarPtr block);

}  // namespace korvax
