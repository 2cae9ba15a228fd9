#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pc/pc.h"
#include "vector/fixed.h"

namespace korvax {

struct Vertex {
    Fixed16 x = 0;  // model coordinates, whole units
    Fixed16 y = 0;
    Fixed16 z = 0;
    Fixed16 rx = 0;  // rotated, rewritten every frame
    Fixed16 ry = 0;
    Fixed16 rz = 0;
    int16_t sx = 0;  // screen column and row
    int16_t sy = 0;
    int16_t depth = 0;  // whole part of rz minus the viewer distance: negative is in front of the eye
};

struct Face {
    int16_t corner_count = 0;
    int16_t colour = 0;       // palette index of this frame
    int16_t base_colour = 0;  // picks a block of 32 palette entries
    int16_t max_depth = 0;
    int16_t min_depth = 0;
    int16_t max_sx = 0;
    int16_t min_sx = 0;
    int16_t max_sy = 0;
    int16_t min_sy = 0;
    int16_t mid_depth = 0;  // the drawing-order key
    int16_t mid_sx = 0;
    int16_t mid_sy = 0;
    // In file order; the winding of the first three decides facing. Copies
    // of a face share the list.
    std::span<Vertex* const> corners;
    Fixed16Vector normal;       // unit model normal
    Fixed16Vector view_normal;  // rotated with the object and negated, each frame
};

// The bytes each record took in the program's far memory: the far heap is
// charged these, so that its free-memory figures stay true.
namespace mesh_record_bytes {
constexpr uint32_t vertex = 30;
constexpr uint32_t face = 52;
constexpr uint32_t corner = 4;  // a far pointer to the vertex
}  // namespace mesh_record_bytes

struct Mesh {
    int16_t vertex_count = 0;
    int16_t face_count = 0;
    std::vector<Face> faces;
    std::vector<Vertex> vertices;

    // Where the arrays' room was taken from the far heap, and the corner lists
    // the faces' spans look into; released with the mesh.
    pc::FarPtr vertex_block;
    pc::FarPtr face_block;
    std::vector<pc::FarPtr> corner_blocks;
    std::vector<std::vector<Vertex*>> corner_lists;
};

// The loaded object, from load_object to release_object.
extern Mesh mesh;

}  // namespace korvax
