#pragma once

namespace korvax {

// Sets `colour` of every face of `mesh`: 32 x base_colour plus the dot
// product of its view normal with the light in sixteenths, rounded down
// (-17 facing away from the light to 15 facing it).
void shade_faces();

}  // namespace korvax
