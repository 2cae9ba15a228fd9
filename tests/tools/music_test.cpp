#include "tools/music/music.h"

#include <gtest/gtest.h>

namespace {
TEST(Music, Placeholder) { EXPECT_FALSE(tools::music::effect_bytes().empty()); }
}  // namespace
