// dsmf-play's level: the raise of a render, every sample against the product
// it stands for, and a render raised as it is written, then settled once its
// peak is known, against the same song raised whole.
#include "tools/playback_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

namespace level = korvax::playback_level;

// Every 16-bit value, in an odd count so that the vector form's tail is taken too.
std::vector<int16_t> every_value() {
    std::vector<int16_t> values;
    for (int v = -32768; v <= 32767; ++v) values.push_back(static_cast<int16_t>(v));
    values.push_back(5);
    return values;
}

TEST(PlaybackLevel, ScalesEverySampleToItsRoundedProduct) {
    const std::vector<int16_t> values = every_value();
    for (const double gain : {1.0, 0.5, level::default_gain, 32767.0 / 15198, 7.99}) {
        std::vector<int16_t> samples = values;
        level::scale_samples(samples, gain);
        const double steps = std::lround(gain * 4096);
        for (size_t i = 0; i < samples.size(); ++i) {
            const double product = std::floor(values[i] * steps / 4096 + 0.5);
            ASSERT_EQ(samples[i], std::clamp(product, -32768.0, 32767.0)) << gain << " " << values[i];
        }
    }
}

TEST(PlaybackLevel, PeakIsTheLargestSizeWhereverItIs) {
    EXPECT_EQ(level::peak_of({}), 0);
    for (size_t size = 1; size <= 19; ++size) {
        for (size_t at = 0; at < size; ++at) {
            for (const int16_t loud : {int16_t{-32768}, int16_t{32767}, int16_t{-7}}) {
                std::vector<int16_t> samples(size, 3);
                samples[at] = loud;
                ASSERT_EQ(level::peak_of(samples), std::abs(int{loud})) << size << " " << at;
            }
        }
    }
}

// A song of blocks whose loudest samples are `peaks`, each block of its own length.
std::vector<std::vector<int16_t>> song_of(const std::vector<int>& peaks) {
    std::mt19937 random(7);
    std::vector<std::vector<int16_t>> blocks;
    for (const int peak : peaks) {
        std::vector<int16_t> block(1000 + random() % 3001);
        std::uniform_int_distribution<int> value(-peak, std::min(peak, 32767));
        for (int16_t& s : block) s = static_cast<int16_t>(value(random));
        block[random() % block.size()] = static_cast<int16_t>(random() % 2 != 0 && peak <= 32767 ? peak : -peak);
        blocks.push_back(block);
    }
    return blocks;
}

struct RaiseCase {
    const char* name;
    std::vector<int> peaks;
    bool gone_over;  // whether any of what was written is changed once the peak is known
};

void PrintTo(const RaiseCase& c, std::ostream* os) { *os << c.name; }

class RaisedAsWritten : public testing::TestWithParam<RaiseCase> {};

TEST_P(RaisedAsWritten, EndsAsTheSongRaisedWhole) {
    const auto blocks = song_of(GetParam().peaks);
    std::vector<int16_t> played;
    std::vector<int16_t> written;
    level::Raise raise;
    for (const auto& block : blocks) {
        played.insert(played.end(), block.begin(), block.end());
        const std::span<const int16_t> out = raise.next(block);
        written.insert(written.end(), out.begin(), out.end());
    }
    const int peak = level::peak_of(played);
    ASSERT_EQ(raise.peak(), peak);
    EXPECT_EQ(raise.unsettled_from() < raise.unsettled_to(), GetParam().gone_over);
    // Settled a piece at a time, in pieces that fall anywhere.
    for (size_t at = 0; at < written.size();) {
        const size_t size = std::min<size_t>(written.size() - at, 777 + at % 5000);
        raise.settle(std::span(written).subspan(at, size), at);
        at += size;
    }
    std::vector<int16_t> whole = played;
    level::scale_samples(whole, level::peak_limited_gain(level::default_gain, peak));
    EXPECT_EQ(written, whole);
    EXPECT_DOUBLE_EQ(raise.gain(), std::lround(level::peak_limited_gain(level::default_gain, peak) * 4096) / 4096.0);

    // Known beforehand, the peak raises every block to its end as it comes.
    level::Raise known(peak);
    std::vector<int16_t> at_once;
    for (const auto& block : blocks) {
        const std::span<const int16_t> out = known.next(block);
        at_once.insert(at_once.end(), out.begin(), out.end());
    }
    EXPECT_EQ(at_once, whole);
    EXPECT_EQ(known.unsettled_from(), known.unsettled_to());
}

// 8224 is the first peak that the default gain takes past full scale, though
// it is raised by the same steps: what was raised stays, what followed is raised.
const RaiseCase raise_cases[] = {
    {"NeverNearFullScale", {1000, 8000, 300, 8223}, false},
    {"LouderHalfWay", {3000, 8000, 9000, 4000, 20000, 100}, true},
    {"LoudFromTheStart", {30000, 5000, 31000}, true},
    {"AtTheEdgeOfTheDefaultGain", {8000, 8224, 100}, true},
    {"FullScaleAtTheEnd", {2000, 6000, 32768}, true},
    {"Silent", {0, 0}, false},
};

INSTANTIATE_TEST_SUITE_P(Songs, RaisedAsWritten, testing::ValuesIn(raise_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
