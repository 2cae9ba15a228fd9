/*
 * Draws one image of the mesh on the hidden page and remembers which part of it to erase later.
 * Vertices and normals are turned first; the faces are then shaded, selected, sorted and filled
 * from those results. Three boxes carry state from frame to frame, so draw_faces should run once
 * per image, after the vertices are projected.
 */
#include "vector/renderer.h"

#include <algorithm>

#include "pc/pc.h"
#include "vector/face_fill.h"
#include "vector/face_order.h"
#include "vector/mesh.h"
#include "vector/page_fill.h"
#include "vector/shading.h"
#include "vector/transform.h"

namespace korvax {

ScreenBox current_box;
const pc::LoadedGlobal<decltype(current_box)> current_box_at_load(current_box);
// This box and clear_box start as the full screen, so the first two frames erase everything.
ScreenBox previous_box = full_screen_box;
const pc::LoadedGlobal<decltype(previous_box)> previous_box_at_load(previous_box);
ScreenBox clear_box = full_screen_box;
const pc::LoadedGlobal<decltype(clear_box)> clear_box_at_load(clear_box);

namespace {
int16_t one_more(int16_t value) { return static_cast<int16_t>(value + 1); }

void gather_vertices() {
    for (const Vertex& v : mesh.vertices) {
        current_box.top = std::min(current_box.top, v.sy);
        current_box.bottom = std::max(current_box.bottom, v.sy);
        current_box.left = std::min(current_box.left, v.sx);
        current_box.right = std::max(current_box.right, v.sx);
    }
    // One past the extreme vertices, then each edge kept on the page on its own side only.
    current_box.right = one_more(current_box.right);
    current_box.bottom = one_more(current_box.bottom);
    current_box.top = std::max<int16_t>(current_box.top, 0);
    current_box.bottom = std::min<int16_t>(current_box.bottom, full_screen_box.bottom);
    current_box.left = std::max<int16_t>(current_box.left, 0);
    current_box.right = std::min<int16_t>(current_box.right, full_screen_box.right);
}
}  // namespace

void reset_current_box() { current_box = {full_screen_box.bottom, 0, full_screen_box.right, 0}; }

void render_frame(pc::Cpu& m) {
    transform_vertices();
    rotate_normals();
    shade_faces();  // before selection, so the copies carry this frame's colour
    select_faces();
    sort_faces();
    draw_faces(m);
}

void draw_faces(pc::Cpu& m) {
    // The filler leaves out its end row and column, hence one_more: a lowest vertex on row 100
    // gives bottom 101, and rows through 101 are erased.
    fill_rect_on_hidden_page(m, clear_box.left, clear_box.top, one_more(clear_box.right), one_more(clear_box.bottom),
                             0);
    for (int i = 0; i < visible_count; ++i) fill_face(m, visible_faces[i]);
    reset_current_box();
    gather_vertices();
    // Copy before overwriting, or the next erase would use this frame's box.
    clear_box = previous_box;
    previous_box = current_box;
}

}  // namespace korvax
