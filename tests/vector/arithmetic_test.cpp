/*
 * Pins the vector code's 16.16 arithmetic, sine and cosine tables, face normals and light to exact
 * integers, where 65536 stands for 1. The tables and normals live in shared globals, so each test
 * first calls the function that fills them, and the normals need a mesh built before that.
 */
#include <gtest/gtest.h>

#include "mesh_builder.h"
#include "vector/fixed.h"
#include "vector/light.h"
#include "vector/trig_tables.h"

namespace {

using korvax::Fixed16Vector;

TEST(FixedPoint, ProductsRoundDownAndQuotientsTowardZero) {
    struct Case {
        int32_t a, b, product, quotient;
    };
    // Values are raw: -3 * 5 = -15 is a fraction of one step and rounds down to -1, while -3 / 5
    // is -39321.6 steps and is cut to -39321. In the last row the product is 2 to the power 48,
    // just above the bits kept.
    const Case cases[] = {
        {65536, 12345, 12345, 347911},
        {-3, 5, -1, -39321},  // a tiny negative product is -1
        {3, 5, 0, 39321},
        {1, 3, 0, 21845},
        {-1, 3, -1, -21845},
        {-65536, -65536, 65536, 65536},
        {0x40000000, 4 * 65536, 0, 0x10000000},  // the product keeps only bits 16 to 47
    };
    for (const Case& c : cases) {
        EXPECT_EQ(korvax::fixed_mul(c.a, c.b), c.product) << c.a << " * " << c.b;
        EXPECT_EQ(korvax::fixed_div(c.a, c.b), c.quotient) << c.a << " / " << c.b;
    }
}

TEST(TrigTables, TheTellingRowsComeOutExactly) {
    korvax::build_trig_tables();
    struct Row {
        int degrees, cos, sin;
    };
    // The match is to the last unit: sin 30 is 32767 but cos 60 is 32768, so neither table can be
    // replaced by the other shifted by 90 degrees.
    const Row rows[] = {
        {0, 65536, 0},  {1, 65526, 1143}, {30, 56755, 32767}, {45, 46340, 46340},  {60, 32768, 56755},
        {90, 0, 65535}, {180, -65535, 0}, {270, 0, -65535},   {359, 65526, -1143},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(korvax::cos_table[r.degrees], r.cos) << r.degrees;
        EXPECT_EQ(korvax::sin_table[r.degrees], r.sin) << r.degrees;
    }
}

TEST(FaceNormals, AreTheUnitCrossProductOfTheFirstThreeCorners) {
    // Each face's first corner is the origin; the other two give the cross product named.
    test::make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, -1, 0}, {4, -3, 0}, {0, 1, -1}, {5, 5, 5}},
                    {{{0, 1, 2}},       // counter-clockwise seen from +z
                     {{0, 2, 1}},       // the other way round
                     {{0, 3, 4}},       // cross (1, 1, 0)
                     {{0, 3, 5}},       // cross (3, 4, 0)
                     {{0, 4, 6, 7}}});  // cross (1, 1, 1); later corners play no part
    korvax::compute_face_normals();
    // Components are cut, not rounded: (3, 4, 0) has length 5, and 0.6 * 65536 = 39321.6 becomes
    // 39321.
    const Fixed16Vector expected[] = {
        {0, 0, 65536}, {0, 0, -65536}, {46340, 46340, 0}, {39321, 52428, 0}, {37837, 37837, 37837},
    };
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(korvax::mesh.faces[i].normal, expected[i]) << i;
}

TEST(FaceNormals, TheLightIsFixed) {
    korvax::set_light();
    EXPECT_EQ(korvax::light_vector, (Fixed16Vector{-37837, 37837, 37837}));
}

}  // namespace
