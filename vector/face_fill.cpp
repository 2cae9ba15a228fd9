/*
 * Loads the shared clip polygon with a face, trims it and fills the remainder, so one face must be
 * finished before the next begins.
 */
#include "vector/face_fill.h"

#include "vector/clip.h"
#include "vector/page_fill.h"

namespace korvax {

void fill_face(pc::Cpu& m, const Face& face) {
    clip_near(face);
    if (clip_polygon.point_count > 0) clip_screen();
    const auto colour = static_cast<uint8_t>(clip_polygon.colour);
    const ClipPoint& first = clip_polygon.points[0];
    // Four points give triangles 0 1 2 and 0 2 3; fewer than three give none.
    for (int j = 0; j + 2 < clip_polygon.point_count; ++j) {
        const ClipPoint& b = clip_polygon.points[j + 1];
        const ClipPoint& c = clip_polygon.points[j + 2];
        fill_triangle_on_hidden_page(m, first.x, first.y, b.x, b.y, c.x, c.y, colour);
    }
}

}  // namespace korvax
