/*
 * Converts small hand-written OBJ texts and judges the result mostly by loading it as the intro
 * does, not by comparing its text. Loading through test::ObjectLoad fills the global korvax::mesh,
 * so a look at the mesh belongs after the load of the text it is about. Input that cannot be
 * converted must come back with an exact message. The later tests run the built converter and
 * preview through a shell and go by their output, exit status and files.
 */
#include "tools/object/obj_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/object_load.h"
#include "tools/object/object_text_check.h"
#include "vector/solid_check.h"

namespace {

using tools::convert_obj;
using tools::ConvertOptions;

// A cube as modellers write it: y up, faces counter-clockwise seen from outside.
constexpr const char* cube =
    "# cube\n"
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
    "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "usemtl sides\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1/1 2/2 6/3 5/4\nf 2//1 3//1 7//1 6//1\n"
    "usemtl caps\n"
    "f -6 -5 -1 -2\n"  // 3 4 8 7, counted back from the last vertex
    "f 4 1 5 8\n";

int32_t units(korvax::Fixed16 value) { return value / korvax::fixed_one; }

TEST(ObjConvert, ACubeComesOutAClosedSolidTheReaderAccepts) {
    // The six faces write their corners in four ways (1, 1/1, 2//1 and counted back), and all of
    // them must lead to the same eight vertices or the solid would not close.
    const tools::Conversion c = convert_obj(cube, "cube.obj", {});
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.vertex_count, 8);
    EXPECT_EQ(c.face_count, 6);
    test::ObjectLoad load(c.object_text);
    ASSERT_EQ(load.status, 0);
    test::expect_closed_convex_outward(korvax::mesh);
    for (const korvax::Vertex& v : korvax::mesh.vertices) {
        // In whole units a corner at 46, 46, 46 lies sqrt(3 x 2116) = 79.67 from the origin, while
        // 45 would give 77.94 and 47 would give 81.41, both outside the band.
        const double distance = std::sqrt(double(units(v.x)) * units(v.x) + double(units(v.y)) * units(v.y) +
                                          double(units(v.z)) * units(v.z));
        EXPECT_LE(distance, 80.0);
        EXPECT_GE(distance, 79.0);
    }
    // Materials get blue, then yellow, in order of first use.
    EXPECT_EQ(std::count_if(korvax::mesh.faces.begin(), korvax::mesh.faces.end(),
                            [](const korvax::Face& f) { return f.base_colour == 4; }),
              4);
    EXPECT_EQ(std::count_if(korvax::mesh.faces.begin(), korvax::mesh.faces.end(),
                            [](const korvax::Face& f) { return f.base_colour == 3; }),
              2);
}

TEST(ObjConvert, TheUpAxisBecomesTheIntrosZAndColoursCanBeGiven) {
    // A square pyramid with its apex on the up axis, in both conventions.
    const std::string y_up =
        "v -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\nv 0 3 0\ng base\nf 1 2 3 4\ng roof\n"
        "f 1 5 2\nf 2 5 3\nf 3 5 4\nf 4 5 1\n";
    // The same pyramid with each point x, y, z rewritten as x, -z, y: the apex 0, 3, 0 becomes 0,
    // 0, 3. That is a rotation and no mirror image, so the same face lines still run
    // counter-clockwise seen from outside.
    const std::string z_up =
        "v -1 1 0\nv 1 1 0\nv 1 -1 0\nv -1 -1 0\nv 0 0 3\ng base\nf 1 2 3 4\ng roof\n"
        "f 1 5 2\nf 2 5 3\nf 3 5 4\nf 4 5 1\n";
    ConvertOptions z_options;
    z_options.up = ConvertOptions::Up::z;
    // Roof is listed first although base comes first in the text, so colours have to be matched by
    // group name and not by position.
    z_options.colours = {{"roof", 2}, {"base", 7}};
    for (const auto& [text, options] : {std::pair{y_up, ConvertOptions{}}, std::pair{z_up, z_options}}) {
        const tools::Conversion c = convert_obj(text, "pyramid.obj", options);
        ASSERT_EQ(c.error, "");
        test::ObjectLoad load(c.object_text);
        ASSERT_EQ(load.status, 0);
        test::expect_closed_convex_outward(korvax::mesh);
        const auto top = std::max_element(korvax::mesh.vertices.begin(), korvax::mesh.vertices.end(),
                                          [](const auto& a, const auto& b) { return a.z < b.z; });
        EXPECT_EQ(top->x, 0);
        EXPECT_EQ(top->y, 0);
        // Face 1 is the first roof face. With no colours given, roof is the second group used and
        // gets 3; otherwise it gets the 2 asked for.
        EXPECT_EQ(korvax::mesh.faces[1].base_colour, options.colours.empty() ? 3 : 2);
    }
}

TEST(ObjConvert, FacesThatAreNotFlatAndConvexAreCutOrRefused) {
    const std::string points = "v 0 0 0\nv 4 0 0\nv 4 1 0\nv 1 1 0\nv 1 4 0\nv 0 4 0\n";
    // An L-shaped face: four triangles, one note.
    const tools::Conversion l_shape = convert_obj(points + "f 1 2 3 4 5 6\n", "l.obj", {});
    ASSERT_EQ(l_shape.error, "");
    // A polygon of n corners cuts into n - 2 triangles, here 6 - 2 = 4. The corner at 1, 1 is the
    // one that turns inward.
    EXPECT_EQ(l_shape.face_count, 4);
    ASSERT_EQ(l_shape.notes.size(), 1u);
    EXPECT_EQ(l_shape.notes[0], "line 7: the face is not flat and convex; cut into 4 triangles");
    EXPECT_EQ(test::ObjectLoad(l_shape.object_text).status, 0);

    // A bow tie crosses itself.
    const tools::Conversion bow = convert_obj(points + "f 1 3 2 4\n", "bow.obj", {});
    // The order 1 3 2 4 makes the edge from 0, 0 to 4, 1 cross the edge from 4, 0 to 1, 1 near
    // 2.29, 0.57. Such a face is refused, not cut as the L is.
    EXPECT_EQ(bow.error, "bow.obj: line 7: the face crosses itself; untangle it in the modeller");
    EXPECT_EQ(bow.object_text, "");

    // A flat convex face of 60 corners goes into pieces of at most 45.
    std::string circle;
    std::string face = "f";
    // The corners stand 6 degrees apart, and OBJ numbers vertices from 1, hence i + 1 in the face.
    for (int i = 0; i < 60; ++i) {
        circle += "v " + std::to_string(std::cos(i * 2 * M_PI / 60)) + " " +
                  std::to_string(std::sin(i * 2 * M_PI / 60)) + " 0\n";
        face += ' ';
        face += std::to_string(i + 1);
    }
    const tools::Conversion round = convert_obj(circle + face + "\n", "round.obj", {});
    ASSERT_EQ(round.error, "");
    EXPECT_EQ(round.face_count, 2);
    test::ObjectLoad load(round.object_text);
    ASSERT_EQ(load.status, 0);
    EXPECT_LE(korvax::mesh.faces[0].corner_count, 45);
    EXPECT_EQ(korvax::mesh.faces[0].corner_count + korvax::mesh.faces[1].corner_count, 62);  // two share the cut
}

TEST(ObjConvert, BadInputIsRefusedWithItsLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    // A fault in one statement gives its line, counted from 1; the last two concern the whole mesh
    // and give none. The final case has three vertices on one straight line, so its face has no
    // area.
    const Case cases[] = {
        {"v 0 0 0\nv 1 0 0\nf 1 2 9\n", "m.obj: line 3: the face refers to vertex 9, but 2 vertices come before it"},
        {"v 0 0 zero\n", "m.obj: line 1: \"zero\" is not a coordinate"},
        {"v 0 0\n", "m.obj: line 1: a vertex needs three coordinates"},
        {"v 0 0 0\nv 1 0 0\nf 1 2\n", "m.obj: line 3: a face needs at least three corners"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 x 3\n", "m.obj: line 4: \"x\" is not a vertex number"},
        {"# nothing\nv 0 0 0\n", "m.obj: there are no faces to convert"},
        {"v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n", "m.obj: no face is left at this size"},
    };
    for (const Case& c : cases) {
        const tools::Conversion result = convert_obj(c.text, "m.obj", {});
        EXPECT_EQ(result.error, c.error) << c.text;
        EXPECT_EQ(result.object_text, "");
    }
}

TEST(ObjConvert, AMeshBeyondTheFormatsLimitsIsRefusedByTheReadersRules) {
    std::string text;
    uint32_t seed = 1;
    // The product wraps modulo 2^32 and the shift binds before the mask, so each number is bits 8
    // to 23 of the new seed: seed 1 becomes 1103527590, which gives 50814.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8 & 0xFFFF; };
    for (int i = 0; i < 3 * 1300; ++i) {
        text += "v " + std::to_string(next()) + " " + std::to_string(next()) + " " + std::to_string(next()) + "\n";
    }
    // Each triangle has three vertices of its own, 3f + 1 to 3f + 3, so 1300 faces bring 3900
    // vertices.
    for (int f = 0; f < 1300; ++f) {
        text +=
            "f " + std::to_string(3 * f + 1) + " " + std::to_string(3 * f + 2) + " " + std::to_string(3 * f + 3) + "\n";
    }
    ConvertOptions options;
    // 254 is the greatest distance from the origin the format allows, so the size keeps the rules
    // and the vertex count is what breaks one.
    options.radius = 254;
    const tools::Conversion c = convert_obj(text, "big.obj", options);
    EXPECT_EQ(c.error,
              "big.obj: the converted object breaks a rule of the format: the vertex count is 3900, more than the 2184 "
              "allowed");
}

std::string run(const std::string& command) {
    // Both output streams and then the exit status land in one string, so a program that prints
    // nothing and succeeds gives just "status 0" and a newline.
    const std::string line = command + " 2>&1; echo \"status $?\"";
    std::string out;
    if (std::FILE* pipe = ::popen(line.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        ::pclose(pipe);
    }
    // If the pipe cannot be opened the string is empty, which no expectation below accepts.
    return out;
}

TEST(ObjectTools, TheCommandsAnswerAsUsersExpect) {
    test::TempDir dir;
    dir.write("cube.obj", std::string(cube));
    const std::string convert = std::string("'") + KORVAX_OBJ2OBJECT + "' ";
    const std::string preview = std::string("'") + KORVAX_OBJECT_PREVIEW + "' ";
    const std::string in = std::string("'") + (dir.path() / "cube.obj").string() + "' ";
    const std::string out = std::string("'") + (dir.path() / "CUBE.001").string() + "' ";
    const std::string png = std::string("'") + (dir.path() / "cube.png").string() + "'";

    EXPECT_NE(run(convert + "--help").find("Usage: korvax-obj2object"), std::string::npos);
    EXPECT_NE(run(convert + "--bogus " + in + out).find("unknown option --bogus\nTry --help.\nstatus 2"),
              std::string::npos);
    EXPECT_NE(run(convert + "'" + (dir.path() / "none.obj").string() + "' " + out).find("status 1"), std::string::npos);
    // Has to stand before the conversion that succeeds, since that one creates the same file.
    EXPECT_FALSE(dir.exists("CUBE.001"));
    EXPECT_NE(run(convert + "--colour caps=green " + in + out).find("8 vertices, 6 faces\nstatus 0"),
              std::string::npos);
    ASSERT_TRUE(dir.exists("CUBE.001"));

    EXPECT_NE(run(preview + "--help").find("Usage: korvax-object-preview"), std::string::npos);
    EXPECT_EQ(run(preview + "--frames 2 --columns 2 " + out + png), "status 0\n");
    const std::vector<uint8_t> bytes = dir.read("cube.png");
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1, bytes.begin() + 4), (std::vector<uint8_t>{'P', 'N', 'G'}));
    // A PNG keeps its width in bytes 16 to 19 and its height in bytes 20 to 23, high byte first.
    // Only the low two of each are read: 2 x 256 + 129 = 641 = 320 + 1 + 320.
    EXPECT_EQ(bytes[18] * 256 + bytes[19], 641);  // two frames of 320 side by side, a line between
    EXPECT_EQ(bytes[22] * 256 + bytes[23], 240);

    dir.write("BAD.001", std::string("1, 0,0,999,"));
    EXPECT_EQ(run(preview + "'" + (dir.path() / "BAD.001").string() + "' " + png),
              "KORVAX.001: vertex 0 (0, 0, 999) lies 999.0 units from the origin, more than the 254 allowed.\n"
              "status 1\n");
}

// A file in which the intro's reader finds no vertex or no face would make
// black frames: the preview refuses it and names the file and what was read.
TEST(ObjectTools, ThePreviewRefusesAFileWithNothingToDraw) {
    test::TempDir dir;
    const struct {
        const char* name;
        std::string text;
        const char* read;
    } cases[] = {
        {"cube.obj", std::string(cube), "0 vertices and 0 faces"},  // a mesh not yet converted
        {"empty.001", "", "0 vertices and 0 faces"},
        {"counts.001", "0,0,", "0 vertices and 0 faces"},
        {"flat.001", "1, 0,0,0, 0,", "1 vertex and 0 faces"},
        {"words.001", "a plain letter, not an object", "0 vertices and 0 faces"},
    };
    const std::string png = (dir.path() / "out.png").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(c.name, c.text);
        const std::string file = (dir.path() / c.name).string();
        EXPECT_EQ(run(std::string("'") + KORVAX_OBJECT_PREVIEW + "' '" + file + "' '" + png + "'"),
                  "korvax-object-preview: " + file + " holds nothing to draw: the intro reads " + c.read +
                      " from it (a Wavefront OBJ mesh goes through korvax-obj2object first)\nstatus 1\n");
        EXPECT_FALSE(dir.exists("out.png"));
    }
}

// A byte of 128 or more at a number is read as the end of the number, as the
// intro's reader always has: the preview still draws such a file, and says
// where the bytes stand; bytes in comments and after the last number go unsaid.
TEST(ObjectTools, ThePreviewWarnsOfHighBytesAtNumbers) {
    test::TempDir dir;
    dir.write("SPLIT.001", std::string("* a triangle, \xE9t\xE9\n3,\n0,0,0,\n40\xA0"
                                       "0,0,\n0,40,0,\n1,\n3,0,1,2,1,\xB0\n"));
    const std::string preview = std::string("'") + KORVAX_OBJECT_PREVIEW + "' '" + (dir.path() / "SPLIT.001").string() +
                                "' '" + (dir.path() / "split.png").string() + "'";
    EXPECT_EQ(run(preview), (dir.path() / "SPLIT.001").string() +
                                ": line 4: the byte 0xA0 at a number ends it as a comma would, so the numbers around "
                                "it are read apart\nstatus 0\n");
    EXPECT_TRUE(dir.exists("split.png"));

    const struct {
        const char* text;
        size_t warnings;
    } cases[] = {
        {"1\x80 2,", 1},    // inside a number
        {"1,\x80\n2,", 1},  // where one starts: read as a 0
        {"-\x80"
         "5,",
         1},  // after its sign
        {"* \x80\x81\n1,2,", 0},
        {"1,2,\x80", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(tools::high_byte_warnings(c.text).size(), c.warnings) << c.text;
}

}  // namespace
