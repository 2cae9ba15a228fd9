/*
 * Turns OBJ text into the text of an object file, or into an error that names the source.
 * convert_obj parses the text and hands the mesh to a Converter, which picks colours, moves the
 * vertices to whole-number points, turns each polygon into one or more faces and tests the outcome
 * against the format's rules before writing. The steps share the converter's members and depend on
 * their order: polygons need the welded points, and unused points can go only once all faces
 * exist. A refusal sets the error and ends the conversion, so no object text is produced. The
 * geometry helpers at the top work on the rounded points, not on the OBJ's own positions.
 */
#include "tools/object/obj_convert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <optional>

#include "tools/object/obj_mesh.h"
#include "vector/object_rules.h"

namespace tools {

namespace rules = korvax::object_rules;

namespace {
using Point = rules::Point;

// A name's place plus one is its colour number, so the order matters: blue is fourth and therefore
// 4.
constexpr const char* colour_names[] = {"grey", "red", "yellow", "blue", "purple", "green", "brown"};
// Colours handed out to names in order of first use.
constexpr int colour_order[] = {4, 3, 2, 6, 5, 7, 1};

struct Vec {
    double x = 0, y = 0, z = 0;
};
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec vec(const Point& p) { return {double(p.x), double(p.y), double(p.z)}; }

// Asks the format's own rule, so "straight" means here just what it means in the final check. The
// face index 0 is a dummy, as only the presence of a problem counts.
bool collinear(const Point& p, const Point& q, const Point& r) { return rules::check_first_corners(0, p, q, r) != ""; }

struct Face {
    std::vector<int> corners;  // into the welded points
    int colour = 1;
    int line = 0;
};

// The polygon in the plane of its normal, as 2D points turning counter-clockwise when convex.
std::vector<std::array<double, 2>> flatten(const std::vector<Point>& points, const std::vector<int>& corners,
                                           Vec normal) {
    const Vec n = normal;
    // Dropping the axis where the normal is longest keeps the flattened face from collapsing to a
    // line. The other two axes are taken in cyclic order, and the first is negated when the normal
    // points the negative way: a normal of (0, 0, -5) drops z and yields (-x, y), which makes the
    // outline turn counter-clockwise again.
    const int drop = std::abs(n.x) >= std::abs(n.y) && std::abs(n.x) >= std::abs(n.z) ? 0
                     : std::abs(n.y) >= std::abs(n.z)                                 ? 1
                                                                                      : 2;
    const double sign = (drop == 0 ? n.x : drop == 1 ? n.y : n.z) >= 0 ? 1.0 : -1.0;
    std::vector<std::array<double, 2>> flat;
    for (int c : corners) {
        const Vec p = vec(points[c]);
        if (drop == 0) flat.push_back({p.y * sign, p.z});
        if (drop == 1) flat.push_back({p.z * sign, p.x});
        if (drop == 2) flat.push_back({p.x * sign, p.y});
    }
    return flat;
}

// Positive for a left turn at b, negative for a right turn and zero when straight: (0,0), (1,0),
// (1,1) gives 1. It is twice the signed area of the triangle.
double turn(const std::array<double, 2>& a, const std::array<double, 2>& b, const std::array<double, 2>& c) {
    return (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
}

// Sums over every edge, so it also works for faces that are not flat or that begin with a straight
// corner. The length is twice the enclosed area: a unit square turning counter-clockwise in x and
// y gives (0, 0, 2). Lobes wound opposite ways cancel.
Vec newell_normal(const std::vector<Point>& points, const std::vector<int>& corners) {
    Vec n;
    for (size_t i = 0; i < corners.size(); ++i) {
        const Vec a = vec(points[corners[i]]), b = vec(points[corners[(i + 1) % corners.size()]]);
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// Flat within a unit and convex: every turn the same way, once round.
bool convex_and_flat(const std::vector<Point>& points, const std::vector<int>& corners, Vec normal) {
    // The normal must not be zero, since its length is a divisor below; add_polygon deals with
    // that case before calling.
    const double length = std::sqrt(dot(normal, normal));
    const Vec origin = vec(points[corners[0]]);
    for (int c : corners) {
        if (std::abs(dot(normal, sub(vec(points[c]), origin))) / length > 1.0) return false;
    }
    const auto flat = flatten(points, corners, normal);
    const size_t n = flat.size();
    double turning = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto &a = flat[i], &b = flat[(i + 1) % n], &c = flat[(i + 2) % n];
        if (turn(a, b, c) < 0) return false;
        // Adds the outside angle at each corner. A square makes four quarter turns, 2 pi in all,
        // while a five-pointed star drawn in one stroke also turns one way throughout but reaches
        // 4 pi, so the sign test alone would let it pass as convex.
        turning += std::atan2(turn(a, b, c), (b[0] - a[0]) * (c[0] - b[0]) + (b[1] - a[1]) * (c[1] - b[1]));
    }
    return std::abs(turning - 2 * std::numbers::pi) < 1e-6;
}

bool inside_triangle(const std::array<double, 2>& p, const std::array<double, 2>& a, const std::array<double, 2>& b,
                     const std::array<double, 2>& c) {
    // Points on an edge count as inside, so an ear that merely touches another corner is not cut.
    return turn(a, b, p) >= 0 && turn(b, c, p) >= 0 && turn(c, a, p) >= 0;
}

// Corners lying on the line between their neighbours add nothing to a face.
std::vector<int> without_straight_corners(const std::vector<Point>& points, const std::vector<int>& corners) {
    std::vector<int> kept;
    const size_t n = corners.size();
    for (size_t i = 0; i < n; ++i) {
        // Each corner is judged against its neighbours in the full list, not against those kept so
        // far. A square with an extra point halfway along one side comes back with four corners.
        if (!collinear(points[corners[(i + n - 1) % n]], points[corners[i]], points[corners[(i + 1) % n]]))
            kept.push_back(corners[i]);
    }
    return kept;
}

// Ear clipping in the polygon's plane; nothing when the polygon crosses itself.
std::optional<std::vector<std::array<int, 3>>> triangulate(const std::vector<Point>& points,
                                                           const std::vector<int>& all_corners, Vec normal) {
    const std::vector<int> corners = without_straight_corners(points, all_corners);
    if (corners.size() < 3) return std::nullopt;
    const auto flat = flatten(points, corners, normal);
    // Holds places in corners and flat, not point numbers, for the corners not yet clipped.
    std::vector<size_t> left(corners.size());
    for (size_t i = 0; i < left.size(); ++i) left[i] = i;
    std::vector<std::array<int, 3>> triangles;
    while (left.size() > 3) {
        bool clipped = false;
        for (size_t i = 0; i < left.size() && !clipped; ++i) {
            const size_t a = left[(i + left.size() - 1) % left.size()], b = left[i], c = left[(i + 1) % left.size()];
            // A corner that turns inwards or runs straight can't be an ear.
            if (turn(flat[a], flat[b], flat[c]) <= 0) continue;
            bool empty = true;
            // An ear may hold no other remaining corner. In (0,0), (4,0), (1,1), (0,4) the corner
            // (0,0) fails because (1,1) lies in its triangle; (4,0) passes and is clipped, and the
            // three left form the second triangle.
            for (size_t other : left) {
                if (other != a && other != b && other != c && inside_triangle(flat[other], flat[a], flat[b], flat[c]))
                    empty = false;
            }
            if (!empty) continue;
            triangles.push_back({corners[a], corners[b], corners[c]});
            left.erase(left.begin() + static_cast<long>(i));
            // Ends the scan, because the erase has shifted the places; the next round starts again
            // from the front.
            clipped = true;
        }
        // A simple polygon has an ear to clip, so a round without one is taken to mean that the
        // outline crosses itself. It also keeps the loop from running for ever.
        if (!clipped) return std::nullopt;
    }
    if (turn(flat[left[0]], flat[left[1]], flat[left[2]]) <= 0) return std::nullopt;
    triangles.push_back({corners[left[0]], corners[left[1]], corners[left[2]]});
    return triangles;
}

// Starts the corner list where its first three corners make a turn; false when none do.
bool turn_to_a_corner(const std::vector<Point>& points, std::vector<int>& corners) {
    // Rotating the list keeps the winding. The format tests the first three corners of a face, so
    // (0,0), (1,0), (2,0), (2,2) must start at (1,0), where the next two corners make a turn.
    for (size_t start = 0; start < corners.size(); ++start) {
        const size_t n = corners.size();
        if (!collinear(points[corners[start]], points[corners[(start + 1) % n]], points[corners[(start + 2) % n]])) {
            std::rotate(corners.begin(), corners.begin() + static_cast<long>(start), corners.end());
            return true;
        }
    }
    return false;
}

// Good for one run: the lists only grow and the result is moved out at the end. It keeps
// references to the mesh, source name and options, which must outlive it.
class Converter {
public:
    Converter(const ObjMesh& mesh, const std::string& source, const ConvertOptions& options)
        : mesh_(mesh), source_(source), options_(options) {}

    Conversion run() {
        if (convert()) write();
        return std::move(result_);
    }

private:
    bool convert() {
        if (options_.radius < 1 || options_.radius > rules::max_radius) {
            return refuse("the radius must be 1 to " + std::to_string(rules::max_radius));
        }
        assign_colours();
        place_points();
        for (const ObjMesh::Polygon& polygon : mesh_.polygons) {
            if (!add_polygon(polygon)) return false;
        }
        // Renumbers the corners, so it has to come after the last polygon and before the check.
        drop_unused_points();
        if (faces_.empty()) return refuse("no face is left at this size");
        return check();
    }

    bool refuse(const std::string& problem) {
        result_.error = source_ + ": " + problem;
        return false;
    }

    void assign_colours() {
        size_t next = 0;
        for (const std::string& key : mesh_.colour_keys) {
            const auto given = options_.colours.find(key);
            // Only names without a colour of their own use up a place in the order. With b set to
            // red, the names a, b, c get 4, 2 and 3. After seven such names the order starts
            // again.
            colours_[key] = given != options_.colours.end() ? given->second : colour_order[next++ % 7];
        }
    }

    // Into the intro's axes (a mirror, so windings turn round), centred on the
    // bounding box and scaled so the farthest point is `radius` away; points
    // that round to the same place become one.
    void place_points() {
        std::vector<Vec> turned;
        for (const auto& p : mesh_.positions) {
            // Either way the up axis ends as the third coordinate: (1, 2, 3) becomes (1, 3, 2)
            // with y up and (1, -2, 3) with z up. Both are mirrors, which is why add_polygon can
            // reverse every face without looking at the option.
            turned.push_back(options_.up == ConvertOptions::Up::y ? Vec{p[0], p[2], p[1]} : Vec{p[0], -p[1], p[2]});
        }
        // Positions that no polygon uses must not move the centre or shrink the object.
        std::vector<bool> used(turned.size(), false);
        for (const ObjMesh::Polygon& polygon : mesh_.polygons) {
            for (int c : polygon.corners) used[c] = true;
        }
        Vec low{1e300, 1e300, 1e300}, high{-1e300, -1e300, -1e300};
        for (size_t i = 0; i < turned.size(); ++i) {
            if (!used[i]) continue;
            const Vec& v = turned[i];
            low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
            high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
        }
        const Vec centre{(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
        double farthest = 0;
        for (size_t i = 0; i < turned.size(); ++i) {
            if (used[i]) farthest = std::max(farthest, std::sqrt(dot(sub(turned[i], centre), sub(turned[i], centre))));
        }
        // All used points may lie in one place, and then there is no distance to divide by.
        double scale = farthest > 0 ? options_.radius / farthest : 1;
        const int64_t limit = int64_t{options_.radius} * options_.radius;
        for (;;) {
            std::vector<Point> rounded;
            int64_t worst = 0;
            for (size_t i = 0; i < turned.size(); ++i) {
                // Unused positions are kept as the origin so that the list still lines up with the
                // OBJ's numbering. If nothing uses that point, drop_unused_points removes it.
                const Vec d = used[i] ? sub(turned[i], centre) : Vec{};
                const Point p{static_cast<int32_t>(std::lround(d.x * scale)),
                              static_cast<int32_t>(std::lround(d.y * scale)),
                              static_cast<int32_t>(std::lround(d.z * scale))};
                worst = std::max<int64_t>(worst, int64_t{p.x} * p.x + int64_t{p.y} * p.y + int64_t{p.z} * p.z);
                rounded.push_back(p);
            }
            if (worst <= limit) {
                weld(rounded);
                return;
            }
            // With radius 80, a point at (56.57, 56.57, 0) rounds to (57, 57, 0), and 6498 exceeds
            // 6400. One step smaller it is 56.29, rounds to 56 and gives 6272, which fits. Each
            // try starts from the unrounded positions, so rounding errors don't add up.
            scale *= 0.995;  // rounding pushed a point past the radius
        }
    }

    void weld(const std::vector<Point>& rounded) {
        std::map<std::array<int32_t, 3>, int> seen;
        for (const Point& p : rounded) {
            // A place seen before keeps its first number. welded_ gains one entry per position
            // either way, which lets add_polygon look corners up by OBJ position.
            const auto [at, fresh] = seen.try_emplace({p.x, p.y, p.z}, static_cast<int>(points_.size()));
            if (fresh) points_.push_back(p);
            welded_.push_back(at->second);
        }
    }

    bool add_polygon(const ObjMesh::Polygon& polygon) {
        std::vector<int> corners;
        // Walks backwards to undo the mirror's effect on the winding, and drops repeats that
        // welding made. Corners welded to 5, 5, 7, 9, 5 are gathered as 5, 9, 7, 5, and the loop
        // below then removes the last 5, which equals the first.
        for (auto it = polygon.corners.rbegin(); it != polygon.corners.rend(); ++it) {
            const int c = welded_[*it];
            if (corners.empty() || corners.back() != c) corners.push_back(c);
        }
        while (corners.size() > 1 && corners.front() == corners.back()) corners.pop_back();
        const Vec normal = corners.size() >= 3 ? newell_normal(points_, corners) : Vec{};
        const std::string where = "line " + std::to_string(polygon.line);
        // Comparing with exact zero works because the points are small whole numbers, whose
        // products and sums a double holds without rounding.
        if (dot(normal, normal) == 0) {
            // No area: a sliver that rounded flat, or lobes that cancel out.
            if (turn_to_a_corner(points_, corners))
                return refuse(where + ": the face crosses itself; untangle it in the modeller");
            result_.notes.push_back(where + ": the face has no area at this size; left out");
            return true;
        }
        const int colour = colours_[polygon.colour_key];
        // Tried first, so a good face stays whole; only the rest are cut into triangles.
        if (convex_and_flat(points_, corners, normal)) {
            add_convex(corners, colour, polygon.line);
            return true;
        }
        const auto triangles = triangulate(points_, corners, normal);
        if (!triangles) return refuse(where + ": the face crosses itself; untangle it in the modeller");
        result_.notes.push_back(where + ": the face is not flat and convex; cut into " +
                                std::to_string(triangles->size()) + " triangles");
        for (const auto& t : *triangles) add_convex({t[0], t[1], t[2]}, colour, polygon.line);
        return true;
    }

    // A convex face, in pieces of at most the corners a face may have.
    void add_convex(std::vector<int> corners, int colour, int line) {
        if (!turn_to_a_corner(points_, corners)) return;  // a sliver that rounded flat
        const size_t most = rules::max_corners;
        if (corners.size() > most) {
            result_.notes.push_back("line " + std::to_string(line) + ": a face of " + std::to_string(corners.size()) +
                                    " corners is cut into pieces of at most " + std::to_string(most));
        }
        size_t start = 1;
        while (start + 1 < corners.size()) {
            // The pieces fan out from corner 0, and each starts at the corner where the one before
            // ended. If the most were 4, seven corners would give 0-1-2-3, 0-3-4-5 and 0-5-6.
            const size_t end = std::min(corners.size(), start + most - 1);
            std::vector<int> piece{corners[0]};
            piece.insert(piece.end(), corners.begin() + static_cast<long>(start),
                         corners.begin() + static_cast<long>(end));
            // A piece can be straight even when the whole face is not, so each is tested and
            // rotated by itself, and straight ones are left out.
            if (turn_to_a_corner(points_, piece)) faces_.push_back({piece, colour, line});
            start = end - 1;
        }
    }

    void drop_unused_points() {
        // -1 marks a point no face has used yet. Points are numbered by first use, so a first face
        // with corners 4, 2, 7 becomes 0, 1, 2.
        std::vector<int> renumber(points_.size(), -1);
        std::vector<Point> used;
        for (Face& face : faces_) {
            for (int& c : face.corners) {
                if (renumber[c] < 0) {
                    renumber[c] = static_cast<int>(used.size());
                    used.push_back(points_[c]);
                }
                c = renumber[c];
            }
        }
        points_ = std::move(used);
    }

    // The reader's own rules, so whatever is written here loads.
    bool check() {
        std::string problem = rules::check_vertex_count(static_cast<int>(points_.size()));
        if (problem.empty()) problem = rules::check_face_count(static_cast<int>(faces_.size()));
        for (size_t i = 0; i < points_.size() && problem.empty(); ++i) {
            problem = rules::check_vertex(static_cast<int>(i), points_[i]);
        }
        for (size_t f = 0; f < faces_.size() && problem.empty(); ++f) {
            const auto& c = faces_[f].corners;
            const int index = static_cast<int>(f);
            // The order guards the reads below: the corner count and the range of each corner are
            // tested before the first three corners are used to index the points. The first
            // problem stops all later tests.
            problem = rules::check_corner_count(index, static_cast<int>(c.size()));
            for (size_t k = 0; k < c.size() && problem.empty(); ++k) {
                problem = rules::check_corner(index, static_cast<int>(k), c[k], static_cast<int>(points_.size()));
            }
            if (problem.empty())
                problem = rules::check_first_corners(index, points_[c[0]], points_[c[1]], points_[c[2]]);
        }
        if (problem.empty()) return true;
        return refuse("the converted object breaks a rule of the format: " + problem);
    }

    void write() {
        // Names have no length limit, so they are appended as strings; the fixed buffer takes only
        // numbers and set words.
        std::string& out = result_.object_text;
        char line[160];
        out += "* Converted from " + source_ + " by korvax-obj2object.\n";
        std::snprintf(line, sizeof line, "* %zu vertices (x, y, z), %zu faces (corner count, corners, base colour).\n",
                      points_.size(), faces_.size());
        out += line;
        out += "* Base colours:";
        for (const auto& [key, colour] : colours_) {
            out += " " + (key.empty() ? std::string("(unnamed)") : key) + " " + std::to_string(colour) + ",";
        }
        // Turns the comma after the last colour into a full stop. The list runs in name order, as
        // colours_ is a sorted map.
        out.back() = '.';
        out += "\n\n";
        std::snprintf(line, sizeof line, "%zu,  * vertices\n", points_.size());
        out += line;
        for (size_t i = 0; i < points_.size(); ++i) {
            std::snprintf(line, sizeof line, "%4d,%4d,%4d,   * %zu\n", points_[i].x, points_[i].y, points_[i].z, i);
            out += line;
        }
        std::snprintf(line, sizeof line, "\n%zu,  * faces\n", faces_.size());
        out += line;
        for (size_t f = 0; f < faces_.size(); ++f) {
            // Appended piece by piece: "literal" + std::string draws a false -Wrestrict from GCC 12 at -O3.
            out += std::to_string(faces_[f].corners.size());
            out += ',';
            for (int c : faces_[f].corners) {
                out += ' ';
                out += std::to_string(c);
                out += ',';
            }
            std::snprintf(line, sizeof line, " %d,   * %zu, from line %d\n", faces_[f].colour, f, faces_[f].line);
            out += line;
        }
        result_.vertex_count = static_cast<int>(points_.size());
        result_.face_count = static_cast<int>(faces_.size());
    }

    const ObjMesh& mesh_;
    const std::string& source_;
    const ConvertOptions& options_;
    Conversion result_;
    std::map<std::string, int> colours_;
    std::vector<int> welded_;  // OBJ position to welded point
    std::vector<Point> points_;
    std::vector<Face> faces_;
};
}  // namespace

int colour_number(std::string_view text) {
    // "4" and "blue" both give 4. Names must match exactly in lower case, and 0 means no such
    // colour, so "10" gives 0.
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '7') return text[0] - '0';
    for (int i = 0; i < 7; ++i) {
        if (text == colour_names[i]) return i + 1;
    }
    return 0;
}

Conversion convert_obj(std::string_view obj_text, const std::string& source_name, const ConvertOptions& options) {
    ObjParse parsed = parse_obj(obj_text);
    if (!parsed.error.empty()) {
        Conversion refused;
        refused.error = source_name + ": " + parsed.error;
        return refused;
    }
    // Tested here so that a file without faces gets its own message, not the one about no face
    // being left at this size.
    if (parsed.mesh.polygons.empty()) {
        Conversion refused;
        refused.error = source_name + ": there are no faces to convert";
        return refused;
    }
    Conversion result = Converter(parsed.mesh, source_name, options).run();
    // The parser's notes go in front, so they read in the order the work was done, and they are
    // kept when the conversion is refused.
    result.notes.insert(result.notes.begin(), parsed.mesh.notes.begin(), parsed.mesh.notes.end());
    return result;
}

}  // namespace tools
