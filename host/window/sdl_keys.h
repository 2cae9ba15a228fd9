#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "host/base/host_keys.h"

namespace host {

// The BIOS key word a key press gives on a US keyboard: set 1 scan code in
// the high byte, ASCII (or 0 for keys without one) in the low byte.
std::optional<uint16_t> bios_key_word(const SDL_Keysym& key);

// The host key a key press is, from the table of them; null when it is the program's.
const HostKeyRow* host_key_for(const SDL_Keysym& key);

}  // namespace host
