#pragma once

#include "pc/core/frame.h"

namespace host {

// How a picture is enlarged: sharp (whole pixels, then a smooth fit), each
// pixel repeated as often as it falls, or smoothed throughout.
enum class Scaling { sharp, nearest, linear };
// The shape of saved pictures: the monitor's 4:3, or the mode's own pixels.
enum class Aspect { four_by_three, native };

// The picture as a 4:3 monitor shows it: the mode's width, and as many rows
// as make 4:3 of it (320 x 200 becomes 320 x 240), each row made of the
// mode's rows by `scaling`: the nearest one, the two it lies between
// (linear), or those it covers, weighed by how much (sharp). A picture
// already 4:3 comes back as it is.
pc::Frame four_by_three(const pc::Frame& frame, Scaling scaling);

}  // namespace host
