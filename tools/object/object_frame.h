#pragma once

#include "tools/object/soft_fill.h"

namespace tools {

// Readies the program's tables, face normals and light for the mesh an ObjectMachine has read.
void prepare_object();

// The visible faces of the mesh at the current angles, far to near, clipped and filled as the show draws them.
void draw_object_frame(Frame& frame);

// The show's turn from one frame to the next: angle_x by 10 and angle_y by 9 degrees.
void step_object_angles();

}  // namespace tools
