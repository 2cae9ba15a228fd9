#pragma once

#include "tools/music/score.h"

namespace tools::music {

// Eighteen patterns, each played once, in order.
constexpr int pattern_count = 18;

// The whole song's score (sections.cpp).
Score arrange();

}  // namespace tools::music
