#pragma once

#include <utility>
#include <vector>

#include "../rgb_image.h"

namespace picture_art {

// Colours at positions 0 to 1, linear between them; a stop given twice at
// one position makes a hard edge (the horizon of a chrome gradient).
class Gradient {
public:
    Gradient(std::initializer_list<std::pair<float, picture_tools::Rgb>> stops) : stops_(stops) {}

    picture_tools::Rgb at(float t) const {
        if (t <= stops_.front().first) return stops_.front().second;
        for (size_t i = 1; i < stops_.size(); ++i) {
            if (t < stops_[i].first) {
                const auto& [t0, c0] = stops_[i - 1];
                const auto& [t1, c1] = stops_[i];
                return picture_tools::mix(c0, c1, (t - t0) / (t1 - t0));
            }
        }
        return stops_.back().second;
    }

private:
    std::vector<std::pair<float, picture_tools::Rgb>> stops_;
};

}  // namespace picture_art
