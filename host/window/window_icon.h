#pragma once

#include <cstdint>

namespace host {

// The window's own icon, the desktop icon at this size: RGBA rows, made by the build.
constexpr int window_icon_size = 64;
extern const uint8_t window_icon_rgba[window_icon_size * window_icon_size * 4];

}  // namespace host
