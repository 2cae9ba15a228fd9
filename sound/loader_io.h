#pragma once

#include <cstdint>
#include <string_view>

#include "pc/pc.h"

// What the two sound loaders share: reading a file's headers into a small
// buffer of the program's own and failing with a code.
namespace korvax::loader_io {

// The loaders' buffer for headers, in the program's data segment.
pc::FarPtr header_buffer(pc::Cpu& m);
constexpr uint16_t header_buffer_bytes = 44;

// A record of `size_bytes` from the far heap, zero-filled; null with code 1.
pc::FarPtr allocate_record(pc::Cpu& m, uint16_t size_bytes);
// Opens the file read-only; -1 with code 3, the record released.
int open_for_record(pc::Cpu& m, const char* path, pc::FarPtr record);

// Reads exactly `count` bytes into the buffer at `to`.
bool read_exactly(pc::Cpu& m, int file, pc::FarPtr to, uint16_t count);
bool has_tag(pc::Cpu& m, pc::FarPtr at, std::string_view tag);
// Sets `sound_error` and gives false, for `return fail(m, code);`.
bool fail(pc::Cpu& m, uint16_t code);

}  // namespace korvax::loader_io
