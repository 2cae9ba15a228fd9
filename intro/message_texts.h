#pragma once

#include <array>

namespace korvax {

constexpr int message_count = 11;

// The show's messages, numbered 1 to 11 (message n is entry n - 1). Each is
// drawn from the same place in the same font, so drawing one again in colour
// 0 removes it; blanks at either end count.
extern const std::array<const char*, message_count> message_texts;

// The line under the lower rule.
extern const char* const title_text;

}  // namespace korvax
