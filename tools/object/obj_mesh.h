#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// A Wavefront OBJ mesh as far as the object format can use it: positions and
// polygons, each polygon with the name that picks its colour (its material,
// else its group, else its object name) and the line it came from.
struct ObjMesh {
    struct Polygon {
        std::vector<int> corners;  // 0-based positions, in the file's order
        std::string colour_key;
        int line = 0;
    };
    std::vector<std::array<double, 3>> positions;
    std::vector<Polygon> polygons;
    std::vector<std::string> colour_keys;  // in order of first use
    std::vector<std::string> notes;        // what was passed over, once a kind
};

struct ObjParse {
    ObjMesh mesh;
    std::string error;  // "line N: ..." when the text cannot be used
};

ObjParse parse_obj(std::string_view text);

}  // namespace tools
