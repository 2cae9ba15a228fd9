/*
 * Feeds small object texts to the reader and checks the numbers, mesh, messages and far heap use
 * that result. The first tests read single characters and numbers from an open file; the later
 * ones load a whole object into the global korvax::mesh and look at the exit status, 0 for a
 * loaded object and 1 for a refused one. Since the mesh is global, what a test expects of it must
 * be checked before another load replaces it.
 */
#include "vector/object_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crt/crt.h"
#include "pc/core/fault.h"
#include "support/object_load.h"
#include "support/test_machine.h"
#include "vector/mesh.h"

namespace {

using korvax::fixed_one;

// Makes exactly count calls without looking for the end of the file, so a case can also ask what
// read_number returns once the text has run out.
std::vector<int16_t> read_numbers(const std::string& text, int count) {
    test::TestMachine t;
    t.dir.write("N.TXT", text);
    pc::CrtFile* file = pc::crt_fopen(t.machine, "N.TXT", "r");
    std::vector<int16_t> numbers;
    for (int i = 0; i < count; ++i) numbers.push_back(korvax::read_number(t.machine, file));
    pc::crt_fclose(t.machine, file);
    return numbers;
}

TEST(ObjectReader, NumbersFollowTheCharacterRules) {
    struct Case {
        const char* text;
        std::vector<int16_t> numbers;
    };
    // A number runs until a separator, and a separator with no digits before it yields 0, which is
    // why "+5," gives 0 and then 5. Values wrap to 16 bits: 40000 - 65536 = -25536 and 70000 -
    // 65536 = 4464. The literal with \x80 is split in two because the hex escape would otherwise
    // take in the 4 that follows.
    const Case cases[] = {
        {"12 34,", {1234}},                         // white space does not separate
        {"- 5,", {-5}},                             // nor does it after the sign
        {"-,7,", {0, 7}},                           // a sign with no digits
        {"1,,2,", {1, 0, 2}},                       // the second comma ends an empty number
        {"+5,", {0, 5}},                            // plus is a separator
        {"1* a comment, with 3 digits\n2,", {12}},  // a comment inside a number
        {"40000,70000,", {-25536, 4464}},           // 16-bit wrap
        {"\t7\r\n\v\f8;", {78}},
        {"3\x80"
         "4\xff",
         {3, 4}},  // bytes from 128 up end numbers
        {"* only a comment\n* and another\n 9,", {9}},
        {"5,* last line without a line end", {5, 0, 0}},  // the end reads as 0, and does not hang
        {"", {0}},
        {"-32768,32767,", {-32768, 32767}},
    };
    // The length of the expected list decides how many numbers are read, so a trailing 0 in a case
    // is one more read past the end.
    for (const Case& c : cases)
        EXPECT_EQ(read_numbers(c.text, static_cast<int>(c.numbers.size())), c.numbers) << c.text;
}

TEST(ObjectReader, NextSignificantCharSkipsWhiteSpaceAndComments) {
    test::TestMachine t;
    // The comma sits inside the first comment and must not be returned. The second comment is
    // empty, and the star after x opens one that no line end closes, so the search must stop at
    // the end of the file.
    t.dir.write("C.TXT", std::string("  * skipped ,\n \t*\n x*"));
    pc::CrtFile* file = pc::crt_fopen(t.machine, "C.TXT", "r");
    EXPECT_EQ(korvax::next_significant_char(t.machine, file), 'x');
    EXPECT_EQ(korvax::next_significant_char(t.machine, file), pc::crt_eof);
    pc::crt_fclose(t.machine, file);
}

using Load = test::ObjectLoad;

// Shows the file's layout: the vertex count, x, y and z for each vertex, the face count, then for
// each face its corner count, vertex numbers and base colour. The last line is thus one face of 4
// corners, over vertices 0 to 3, in colour 5.
constexpr const char* unit_square =
    "* a square and one face\n"
    "4, 0,0,0, 1,0,0, 1,1,0, 0,1,0,\n"
    "1, 4,0,1,2,3,5,\n";

TEST(ObjectReader, LoadsVerticesAndFacesInFileOrder) {
    Load load(unit_square);
    ASSERT_EQ(load.status, 0);
    const korvax::Mesh& mesh = korvax::mesh;
    ASSERT_EQ(mesh.vertex_count, 4);
    ASSERT_EQ(mesh.face_count, 1);
    const korvax::Vertex& v2 = mesh.vertices[2];
    // Whole units in the file become fixed point, and the turned coordinates start out equal to
    // the model ones.
    EXPECT_EQ((std::vector<int32_t>{v2.x, v2.y, v2.z, v2.rx, v2.ry, v2.rz}),
              (std::vector<int32_t>{fixed_one, fixed_one, 0, fixed_one, fixed_one, 0}));
    const korvax::Face& face = mesh.faces[0];
    EXPECT_EQ(face.corner_count, 4);
    EXPECT_EQ(face.base_colour, 5);
    ASSERT_EQ(face.corners.size(), 4u);
    // Corners are pointers into the mesh's own vertex array, not copies, so that array must not
    // move once the faces are linked.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(face.corners[c], &mesh.vertices[c]);
}

TEST(ObjectReader, AnEmptyOrShortFileGivesWhatItHolds) {
    {
        Load empty("");
        EXPECT_EQ(empty.status, 0);
        EXPECT_EQ(korvax::mesh.vertex_count, 0);
        EXPECT_EQ(korvax::mesh.face_count, 0);
    }
    // Missing numbers read as 0, so the second vertex lands on the origin and the face count
    // becomes 0; running short is no error.
    Load short_file("2, 5,6,7,");  // the second vertex and the face count are missing
    EXPECT_EQ(short_file.status, 0);
    ASSERT_EQ(korvax::mesh.vertex_count, 2);
    EXPECT_EQ(korvax::mesh.vertices[0].z, 7 * fixed_one);
    EXPECT_EQ(korvax::mesh.vertices[1].x, 0);
    EXPECT_EQ(korvax::mesh.face_count, 0);
}

TEST(ObjectReader, ABrokenObjectEndsTheProgramWithOneLine) {
    // Four valid vertices, numbered 0 to 3, so that the cases built on it go wrong only in their
    // faces.
    const std::string square_points = "4, 0,0,0, 10,0,0, 10,10,0, 0,10,0,\n";
    struct Case {
        std::string text;
        std::string line;
    };
    // The distance is measured from the origin over all three axes: 200 and -200 give the root of
    // 80000, or 282.8. Repeating a vertex, as in corners 0, 0, 2, counts as lying on one line. The
    // case that fails at face 1 has a good face 0 before it, so a partly built object has to be
    // given back too.
    const Case cases[] = {
        {"-3,", "the vertex count is -3, below 0"},
        {"2185,", "the vertex count is 2185, more than the 2184 allowed"},
        {square_points + "-1,", "the face count is -1, below 0"},
        {square_points + "1261,", "the face count is 1261, more than the 1260 allowed"},
        {"2, 0,0,0, 200,-200,0,",
         "vertex 1 (200, -200, 0) lies 282.8 units from the origin, more than the 254 allowed"},
        {"1, 0,0,255,", "vertex 0 (0, 0, 255) lies 255.0 units from the origin, more than the 254 allowed"},
        {square_points + "2, 3,0,1,2,1, 2,0,1,1,", "face 1 has 2 corners; a face has 3 to 45"},
        {square_points + "1, 46,", "face 0 has 46 corners; a face has 3 to 45"},
        {square_points + "1, 0,", "face 0 has 0 corners; a face has 3 to 45"},
        {square_points + "1, 4,0,1,2,4,1,", "face 0, corner 3: vertex 4 does not exist (the vertices are 0 to 3)"},
        {square_points + "1, 3,0,-1,2,1,", "face 0, corner 1: vertex -1 does not exist (the vertices are 0 to 3)"},
        {"0, 1, 3,0,1,2,1,", "face 0, corner 0: vertex 0 does not exist (there are no vertices)"},
        {"3, 0,0,0, 1,1,1, 2,2,2, 1, 3,0,1,2,1,",
         "face 0: its first three corners lie on one line, so it has no facing"},
        {square_points + "1, 3,0,0,2,1,", "face 0: its first three corners lie on one line, so it has no facing"},
    };
    for (const Case& c : cases) {
        Load load(c.text);
        EXPECT_EQ(load.status, 1) << c.text;
        // The whole output is compared, so a second message after the first would fail the case.
        EXPECT_EQ(load.t.host.output, "KORVAX.001: " + c.line + ".\n") << c.text;
        EXPECT_EQ(load.t.machine.far_heap().blocks_in_use(), 0u) << c.text;  // what was taken is given back
    }
}

TEST(ObjectReader, AMissingFileEndsTheProgramNamingKorvax001) {
    test::TestMachine t;
    for (const char* name : {"KORVAX.001", "OTHER.OBJ"}) {
        // Stays 0 if load_object returns normally, so a load that does not end the program fails
        // the check below.
        int status = 0;
        try {
            korvax::load_object(t.machine, name);
        } catch (const pc::ProgramExit& exit) {
            status = exit.status();
        }
        EXPECT_EQ(status, 1);
    }
    // Both attempts share one machine, so their lines add up. The second shows that the message
    // names KORVAX.001 whatever name was passed in.
    EXPECT_EQ(t.host.output, "Could not open KORVAX.001!\nCould not open KORVAX.001!\n");
}

TEST(ObjectReader, TheArraysAreChargedToTheFarHeapAndGivenBack) {
    pc::MachineSettings settings;
    Load load(unit_square, settings);
    ASSERT_EQ(load.status, 0);
    pc::Machine& m = load.t.machine;
    EXPECT_EQ(m.far_heap().blocks_in_use(), 3u);  // vertices, faces, one corner list
    korvax::release_object(m);
    EXPECT_EQ(m.far_heap().blocks_in_use(), 0u);
    // The C runtime's figure for free far memory must agree with the heap's own count after the
    // release.
    EXPECT_EQ(pc::crt_farcoreleft(m), m.far_heap().free_bytes());
    EXPECT_EQ(korvax::mesh.vertex_count, 0);
    EXPECT_TRUE(korvax::mesh.faces.empty());
}

TEST(ObjectReader, RunningOutOfMemoryIsSaidClearly) {
    pc::MachineSettings settings;
    // The message puts 40 vertices at 1200 bytes, 30 each, so a heap of 1024 is too small for the
    // vertex array alone. The vertices themselves are all valid, which leaves memory as the only
    // reason to refuse the object.
    settings.far_heap_bytes = 1024;
    std::string text = "40,";
    for (int i = 0; i < 40; ++i) text += "0,0,0,";
    Load load(text, settings);
    EXPECT_EQ(load.status, 1);
    EXPECT_EQ(load.t.host.output, "KORVAX.001: not enough memory for the 40 vertices (1200 bytes).\n");
}

}  // namespace
