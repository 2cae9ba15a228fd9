/*
 * Reads an object from a text file into the global mesh and charges the far heap for the room its
 * records take. load_object reads the vertices and then the faces, checking values against
 * object_rules as they arrive; a broken rule or a lack of memory goes to refuse, which releases
 * the mesh and ends the program. release_object gives the far blocks back and empties the mesh.
 */
#include "vector/object_file.h"

#include <string>

#include "crt/crt.h"
#include "pc/pc.h"
#include "vector/mesh.h"
#include "vector/object_rules.h"

namespace korvax {

Mesh mesh;
const pc::LoadedGlobal<decltype(mesh)> mesh_at_load(mesh);

namespace {
bool is_white_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Ends the program on a broken object: the one line, then exit status 1.
[[noreturn]] void refuse(pc::Cpu& m, const char* name, const std::string& problem) {
    pc::crt_printf(m, "%s: %s.\n", name, problem.c_str());
    release_object(m);
    pc::crt_exit(m, 1);
}

void require(pc::Cpu& m, const char* name, const std::string& problem) {
    if (!problem.empty()) refuse(m, name, problem);
}

// Charges the far heap for an array of `count` records; none is taken for an empty one.
pc::FarPtr take_far_block(pc::Cpu& m, const char* name, uint32_t count, uint32_t record_bytes,
                          const std::string& what) {
    if (count == 0) return {};
    const uint32_t size_bytes = count * record_bytes;
    const pc::FarPtr block = pc::crt_farmalloc(m, size_bytes);
    if (!block) refuse(m, name, "not enough memory for " + what + " (" + std::to_string(size_bytes) + " bytes)");
    return block;
}

// Exact, because model coordinates are whole units times 65536.
object_rules::Point model_point(const Vertex& v) { return {v.x / fixed_one, v.y / fixed_one, v.z / fixed_one}; }

void read_vertices(pc::Cpu& m, pc::CrtFile* file, const char* name) {
    mesh.vertex_count = read_number(m, file);
    require(m, name, object_rules::check_vertex_count(mesh.vertex_count));
    mesh.vertex_block = take_far_block(m, name, mesh.vertex_count, mesh_record_bytes::vertex,
                                       "the " + std::to_string(mesh.vertex_count) + " vertices");
    // Sized once, before any face is read: the corner lists hold addresses into this array, and
    // growing it later would leave them dangling.
    mesh.vertices.assign(mesh.vertex_count, Vertex{});
    for (int i = 0; i < mesh.vertex_count; ++i) {
        Vertex& v = mesh.vertices[i];
        // A 16-bit number times 65536 just fits 32 bits: 3 becomes 196608, and -32768 the lowest
        // value there is.
        v.x = read_number(m, file) * fixed_one;
        v.y = read_number(m, file) * fixed_one;
        v.z = read_number(m, file) * fixed_one;
        v.rx = v.x;
        v.ry = v.y;
        v.rz = v.z;
        require(m, name, object_rules::check_vertex(i, model_point(v)));
    }
}

void read_face(pc::Cpu& m, pc::CrtFile* file, const char* name, int index) {
    Face& face = mesh.faces[index];
    face.corner_count = read_number(m, file);
    require(m, name, object_rules::check_corner_count(index, face.corner_count));
    mesh.corner_blocks.push_back(take_far_block(m, name, face.corner_count, mesh_record_bytes::corner,
                                                "the corners of face " + std::to_string(index)));
    std::vector<Vertex*>& corners = mesh.corner_lists.emplace_back(face.corner_count, nullptr);
    for (int c = 0; c < face.corner_count; ++c) {
        const int16_t vertex = read_number(m, file);
        // The index counts from 0 and is checked before it is turned into an address.
        require(m, name, object_rules::check_corner(index, c, vertex, mesh.vertex_count));
        corners[c] = &mesh.vertices[vertex];
    }
    // The span looks into this list's own buffer, so the list must not be resized while the face
    // or a copy of it is in use.
    face.corners = corners;
    face.base_colour = read_number(m, file);
    // Reads three corners, so the corner count must be at least 3 by now.
    require(m, name,
            object_rules::check_first_corners(index, model_point(*corners[0]), model_point(*corners[1]),
                                              model_point(*corners[2])));
}

void read_faces(pc::Cpu& m, pc::CrtFile* file, const char* name) {
    mesh.face_count = read_number(m, file);
    require(m, name, object_rules::check_face_count(mesh.face_count));
    mesh.face_block = take_far_block(m, name, mesh.face_count, mesh_record_bytes::face,
                                     "the " + std::to_string(mesh.face_count) + " faces");
    mesh.faces.assign(mesh.face_count, Face{});
    mesh.corner_blocks.reserve(mesh.face_count);
    mesh.corner_lists.reserve(mesh.face_count);
    for (int i = 0; i < mesh.face_count; ++i) read_face(m, file, name, i);
}
}  // namespace

// Skips white space and everything from a '*' to the end of its line, wherever the '*' stands.
// Returns the end-of-file mark when nothing is left.
int next_significant_char(pc::Cpu& m, pc::CrtFile* file) {
    for (;;) {
        int c = pc::crt_fgetc(m, file);
        while (is_white_space(c)) c = pc::crt_fgetc(m, file);
        if (c != '*') return c;
        while (c != '\n' && c != pc::crt_eof) c = pc::crt_fgetc(m, file);
        if (c == pc::crt_eof) return c;
    }
}

// Blanks and comments are skipped even between digits, so "1 2," reads as 12; another character
// has to end a number, and it is consumed. That makes "12,-5," read as 12 and -5, but "12-5," as
// 12 and 5. With no digit, or at the end of the file, the result is 0.
int16_t read_number(pc::Cpu& m, pc::CrtFile* file) {
    int c = next_significant_char(m, file);
    const bool negative = c == '-';
    if (negative) c = next_significant_char(m, file);
    int16_t value = 0;
    while (is_digit(c)) {
        // Wraps at 16 bits, so 40000 reads as -25536.
        value = static_cast<int16_t>(value * 10 + (c - '0'));
        c = next_significant_char(m, file);
    }
    return negative ? static_cast<int16_t>(-value) : value;
}

int load_object(pc::Cpu& m, const char* name) {
    pc::CrtFile* file = pc::crt_fopen(m, name, "r");
    if (file == nullptr) {
        pc::crt_printf(m, "Could not open KORVAX.001!\n");
        pc::crt_exit(m, 1);
    }
    // Drops any block pointers the mesh held without freeing them, so an earlier object must go
    // through release_object first.
    mesh = Mesh{};
    // Vertices come first because the faces' corners are checked against their count and resolved
    // to their addresses.
    read_vertices(m, file, name);
    read_faces(m, file, name);
    pc::crt_fclose(m, file);
    return 0;
}

void release_object(pc::Cpu& m) {
    for (pc::FarPtr block : mesh.corner_blocks) pc::crt_farfree(m, block);
    pc::crt_farfree(m, mesh.face_block);
    pc::crt_farfree(m, mesh.vertex_block);
    // Clears the block pointers, so a later call does not free the same blocks again. Face copies
    // kept elsewhere lose their corners here.
    mesh = Mesh{};
}

}  // namespace korvax
