/*
 * Chooses the faces to draw this frame and puts them in painting order. select_faces works from
 * the screen positions and depths in the mesh's vertices, so those must be current; it stores
 * bounds in the mesh's faces and copies the chosen ones to visible_faces. sort_faces then reorders
 * just the copies, leaving the mesh in file order.
 */
#include "vector/face_order.h"

#include <algorithm>
#include <utility>

#include "pc/pc.h"

namespace korvax {

std::array<Face, visible_capacity> visible_faces;
const pc::LoadedGlobal<decltype(visible_faces)> visible_faces_at_load(visible_faces);
int16_t visible_count = 0;
const pc::LoadedGlobal<decltype(visible_count)> visible_count_at_load(visible_count);

namespace {
// The sum wraps at 16 bits and the shift rounds down: -3 and -6 give -5.
int16_t midpoint(int16_t high, int16_t low) { return static_cast<int16_t>(static_cast<int16_t>(high + low) >> 1); }

void find_bounds(Face& face) {
    face.max_depth = face.max_sx = face.max_sy = -32767;
    face.min_depth = face.min_sx = face.min_sy = 32767;
    for (const Vertex* v : face.corners) {
        face.max_depth = std::max(face.max_depth, v->depth);
        face.min_depth = std::min(face.min_depth, v->depth);
        face.max_sx = std::max(face.max_sx, v->sx);
        face.min_sx = std::min(face.min_sx, v->sx);
        face.max_sy = std::max(face.max_sy, v->sy);
        face.min_sy = std::min(face.min_sy, v->sy);
    }
    face.mid_depth = midpoint(face.max_depth, face.min_depth);
    face.mid_sx = midpoint(face.max_sx, face.min_sx);
    face.mid_sy = midpoint(face.max_sy, face.min_sy);
}
}  // namespace

bool face_is_front(const Face& face) {
    const Vertex& p = *face.corners[0];
    const Vertex& q = *face.corners[1];
    const Vertex& r = *face.corners[2];
    // Corners (0, 0), (10, 0), (10, 10) turn clockwise and give 100. The products are taken in 64
    // bits because two 16-bit differences can multiply past 32.
    const int64_t cross = int64_t{q.sx - p.sx} * (r.sy - p.sy) - int64_t{q.sy - p.sy} * (r.sx - p.sx);
    return cross >= 0;
}

void select_faces() {
    int16_t count = 0;
    for (Face& face : mesh.faces) {
        if (!face_is_front(face)) continue;
        find_bounds(face);
        // One corner level with the eye or behind it drops the whole face. The copy comes after
        // find_bounds so that it carries this frame's mid_depth.
        if (face.max_depth < 0 && count < visible_capacity) visible_faces[count++] = face;
    }
    visible_count = count;
}

// The order the exchange passes leave (each exchanges neighbours whose
// mid_depth is greater first, until a pass exchanges none), each record
// moved once to its place: the same order, since neither ever moves a
// record past an equal one.
void sort_faces() {
    for (int i = 1; i < visible_count; ++i) {
        if (!(visible_faces[i - 1].mid_depth > visible_faces[i].mid_depth)) continue;
        // Held aside because the shifting below overwrites its slot. With keys -30, -10, -20, the
        // -10 moves up one and -20 lands at index 1.
        const Face moving = visible_faces[i];
        int j = i;
        for (; j > 0 && visible_faces[j - 1].mid_depth > moving.mid_depth; --j) visible_faces[j] = visible_faces[j - 1];
        visible_faces[j] = moving;
    }
}

}  // namespace korvax
