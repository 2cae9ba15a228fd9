#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct ConvertOptions {
    int radius = 80;  // the farthest vertex from the centre, in object units (at most 254)
    enum class Up { y, z };
    Up up = Up::y;                       // which OBJ axis points up
    std::map<std::string, int> colours;  // material or group name to base colour 1-7
};

struct Conversion {
    std::string object_text;  // the object file, empty when refused
    std::string error;        // one line, when refused
    std::vector<std::string> notes;
    int vertex_count = 0;
    int face_count = 0;
};

// 1-7 for a base colour given by number or name (grey, red, yellow, blue,
// purple, green, brown); 0 for anything else.
int colour_number(std::string_view text);

// Turns an OBJ mesh into the intro's object format: centred and scaled into
// `radius`, axes turned to the intro's (x right, y toward the viewer, z up),
// corners wound as the intro's facing test wants, convex flat faces kept,
// other faces cut into triangles; checked by the object reader's own rules.
Conversion convert_obj(std::string_view obj_text, const std::string& source_name, const ConvertOptions& options);

}  // namespace tools
