/*
 * Reads OBJ text into an ObjMesh in a single pass. logical_lines rebuilds the statements,
 * Parser::run splits each into words, and statement hands vertices and faces to their own methods,
 * which append to result_. The latest material, group and object names are kept as parser state,
 * and a face picks its colour key from them when it is read, so the order of statements matters.
 * The first failure sets the error and ends the pass, leaving in the mesh whatever was read before
 * it.
 */
#include "tools/object/obj_mesh.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <sstream>

namespace tools {

namespace {
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The whole word has to be the number: from_chars stops at the first character it cannot use, so
// "1.5x" fails the stop == end test. It accepts "inf" and "nan", which isfinite then turns away.
bool to_double(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && std::isfinite(value);
}

// As strict as to_double: "3.0" is refused because parsing stops at the point, and a number too
// large for long comes back as an error.
bool to_int(std::string_view text, long& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

// The logical lines: comments cut, a backslash at the end joins the next line.
std::vector<std::pair<int, std::string>> logical_lines(std::string_view text) {
    std::vector<std::pair<int, std::string>> lines;
    std::string pending;
    int first_line = 0;
    int number = 0;
    size_t start = 0;
    // With <= a text ending in a newline yields one more, empty line, and so does an empty text;
    // run skips lines without words.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A joined statement keeps the number of its first line. The test works because each
        // continued piece adds a space, so pending is never empty in the middle of a join.
        if (pending.empty()) first_line = number;
        if (!line.empty() && line.back() == '\\') {
            line.pop_back();
            pending += line + " ";
            continue;
        }
        pending += line;
        // The cut is made after joining, so a '#' in an early piece also removes the pieces joined
        // after it.
        const size_t hash = pending.find('#');
        if (hash != std::string::npos) pending.erase(hash);
        lines.emplace_back(first_line, pending);
        pending.clear();
    }
    return lines;
}

// Good for one run only, since run moves result_ out and the names and line number are not reset;
// parse_obj makes a new Parser for each call.
class Parser {
public:
    ObjParse run(std::string_view text) {
        for (const auto& [number, line] : logical_lines(text)) {
            line_ = number;
            const std::vector<std::string> w = words(line);
            if (w.empty()) continue;
            if (!statement(w)) break;
        }
        return std::move(result_);
    }

private:
    // Returns false so that a caller can report and stop in one statement; the false passes up
    // through statement and breaks the loop in run.
    bool fail(const std::string& problem) {
        result_.error = "line " + std::to_string(line_) + ": " + problem;
        return false;
    }

    bool statement(const std::vector<std::string>& w) {
        const std::string& keyword = w[0];
        if (keyword == "v") return vertex(w);
        if (keyword == "f" || keyword == "fo") return face(w);
        // A keyword without a name clears the current one, so the faces that follow fall back to
        // the next name in face's order of choice.
        if (keyword == "usemtl") material_ = w.size() > 1 ? w[1] : "";
        if (keyword == "g") group_ = w.size() > 1 ? w[1] : "";
        if (keyword == "o") object_ = w.size() > 1 ? w[1] : "";
        static const std::set<std::string> harmless = {"usemtl", "g", "o", "vt", "vn", "vp", "s", "mtllib", "mg"};
        // The three naming keywords handled above also reach this test, which is why they are in
        // the set. insert reports true only for a new keyword, which limits the notes to one per
        // kind.
        if (harmless.count(keyword) == 0 && passed_over_.insert(keyword).second) {
            result_.mesh.notes.push_back("\"" + keyword + "\" statements are not part of an object; passed over");
        }
        return true;
    }

    // Words after the third coordinate are ignored. The position is stored only once all three
    // have parsed.
    bool vertex(const std::vector<std::string>& w) {
        std::array<double, 3> p{};
        if (w.size() < 4) return fail("a vertex needs three coordinates");
        for (int i = 0; i < 3; ++i) {
            if (!to_double(w[i + 1], p[i])) return fail("\"" + w[i + 1] + "\" is not a coordinate");
        }
        result_.mesh.positions.push_back(p);
        return true;
    }

    bool face(const std::vector<std::string>& w) {
        ObjMesh::Polygon polygon;
        polygon.line = line_;
        // Counts only the vertices read so far, so a face cannot refer to a vertex defined further
        // down.
        const long known = static_cast<long>(result_.mesh.positions.size());
        for (size_t i = 1; i < w.size(); ++i) {
            // Keeps the vertex number and drops texture and normal numbers: "5/2/7" gives "5".
            // Without a slash, find returns npos and the whole word is kept.
            const std::string_view corner = std::string_view(w[i]).substr(0, w[i].find('/'));
            long index = 0;
            if (!to_int(corner, index) || index == 0) return fail("\"" + w[i] + "\" is not a vertex number");
            // Positive numbers count from 1 and negative ones back from the latest vertex. With 8
            // vertices known, 3 becomes position 2 and -1 becomes 7, while -9 becomes -1 and is
            // refused below.
            const long position = index > 0 ? index - 1 : known + index;
            if (position < 0 || position >= known) {
                return fail("the face refers to vertex " + std::to_string(index) + ", but " + std::to_string(known) +
                            " vertices come before it");
            }
            polygon.corners.push_back(static_cast<int>(position));
        }
        if (polygon.corners.size() < 3) return fail("a face needs at least three corners");
        // The key may be empty when no name is in force; it is then listed in colour_keys like any
        // other.
        polygon.colour_key = !material_.empty() ? material_ : !group_.empty() ? group_ : object_;
        auto& keys = result_.mesh.colour_keys;
        if (std::find(keys.begin(), keys.end(), polygon.colour_key) == keys.end()) keys.push_back(polygon.colour_key);
        result_.mesh.polygons.push_back(std::move(polygon));
        return true;
    }

    ObjParse result_;
    int line_ = 0;
    std::string material_, group_, object_;
    std::set<std::string> passed_over_;
};
}  // namespace

ObjParse parse_obj(std::string_view text) { return Parser().run(text); }

}  // namespace tools
