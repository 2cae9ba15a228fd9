/*
 * Draws the loaded mesh by running the korvax steps in a fixed order; they hand results on through
 * shared korvax variables such as visible_faces and clip_polygon, not through arguments.
 * prepare_object has to run after a mesh is loaded and before the first frame.
 */
#include "tools/object/object_frame.h"

#include "vector/clip.h"
#include "vector/face_order.h"
#include "vector/light.h"
#include "vector/shading.h"
#include "vector/transform.h"
#include "vector/trig_tables.h"

namespace tools {

void prepare_object() {
    korvax::build_trig_tables();
    korvax::compute_face_normals();
    korvax::set_light();
}

void draw_object_frame(Frame& frame) {
    frame.fill(0);
    korvax::transform_vertices();
    korvax::rotate_normals();
    korvax::shade_faces();
    korvax::select_faces();
    korvax::sort_faces();
    for (int f = 0; f < korvax::visible_count; ++f) {
        korvax::clip_near(korvax::visible_faces[f]);
        // Near clipping can leave no points; screen clipping is then skipped and the loop below
        // draws nothing.
        if (korvax::clip_polygon.point_count > 0) korvax::clip_screen();
        const auto& p = korvax::clip_polygon.points;
        const auto colour = static_cast<uint8_t>(korvax::clip_polygon.colour);
        // Cuts the polygon into a fan around point 0: five points give 0-1-2, 0-2-3 and 0-3-4.
        for (int j = 0; j + 2 < korvax::clip_polygon.point_count; ++j) {
            soft_fill_triangle(frame, p[0].x, p[0].y, p[j + 1].x, p[j + 1].y, p[j + 2].x, p[j + 2].y, colour);
        }
    }
}

void step_object_angles() {
    // Goes back to exactly 0 at 360 or beyond and does not carry a remainder: 355 would become 0,
    // not 5.
    korvax::angle_x = static_cast<int16_t>(korvax::angle_x + 10 >= 360 ? 0 : korvax::angle_x + 10);
    korvax::angle_y = static_cast<int16_t>(korvax::angle_y + 9 >= 360 ? 0 : korvax::angle_y + 9);
}

}  // namespace tools
