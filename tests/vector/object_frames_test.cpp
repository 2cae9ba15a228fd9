#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "display/modex_mode.h"
#include "host/capture/frame_capture.h"
#include "intro/intro_palette.h"
#include "pc/host_face.h"
#include "pc/vga/vga.h"
#include "picture/palette.h"
#include "support/korvax_object.h"
#include "support/png_read.h"
#include "support/test_machine.h"
#include "support/vga_probe.h"
#include "vector/mesh.h"
#include "vector/object_file.h"
#include "vector/renderer.h"
#include "vector/transform.h"

// The intro's object turning in the show's mode, screenshot by screenshot.
namespace {

struct Point {
    double x, y;
};

// A convex polygon on the screen, whichever way round it is wound.
struct ScreenPolygon {
    std::vector<Point> corners;

    // The least distance of p inside any edge: negative outside.
    double inside_by(Point p) const {
        double area = 0;
        for (size_t i = 0; i < corners.size(); ++i) {
            const Point a = corners[i], b = corners[(i + 1) % corners.size()];
            area += a.x * b.y - b.x * a.y;
        }
        const double sense = area >= 0 ? 1 : -1;
        double least = 1e9;
        for (size_t i = 0; i < corners.size(); ++i) {
            const Point a = corners[i], b = corners[(i + 1) % corners.size()];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            if (length == 0) continue;
            least = std::min(least, sense * ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / length);
        }
        return least;
    }
};

// The convex hull of the projected vertices: the solid's outline.
ScreenPolygon outline() {
    std::vector<Point> points;
    for (const korvax::Vertex& v : korvax::mesh.vertices) points.push_back({double(v.sx), double(v.sy)});
    std::sort(points.begin(), points.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto turn = [](Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<Point> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, low = k + 1; i > 0; --i) {
        while (k >= low && turn(hull[k - 2], hull[k - 1], points[i - 1]) <= 0) --k;
        hull[k++] = points[i - 1];
    }
    hull.resize(k - 1);
    return {hull};
}

// The cosine between a face's outward normal and the way to the eye, in the turned frame.
double facing_the_eye(const korvax::Face& face) {
    struct V {
        double x, y, z;
    };
    auto at = [](const korvax::Vertex* v) { return V{v->rx / 65536.0, v->ry / 65536.0, v->rz / 65536.0}; };
    const V p = at(face.corners[0]), q = at(face.corners[1]), r = at(face.corners[2]);
    const V a{q.x - p.x, q.y - p.y, q.z - p.z}, b{r.x - p.x, r.y - p.y, r.z - p.z};
    const V n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const V e{-p.x, -p.y, korvax::viewer_distance - p.z};
    return (n.x * e.x + n.y * e.y + n.z * e.z) /
           std::sqrt((n.x * n.x + n.y * n.y + n.z * n.z) * (e.x * e.x + e.y * e.y + e.z * e.z));
}

// What the screenshot must show of this frame's faces: deep inside a front
// face only its colour; anything lit near a front face of that colour; no
// black well inside the outline.
void expect_front_faces_only(const test::Picture& shot, pc::Machine& m) {
    struct Front {
        ScreenPolygon polygon;
        test::Rgb colour;
    };
    // Facing worked out apart from the renderer, from the turned vertices and the eye.
    std::vector<Front> fronts;
    std::vector<Front> nearly;  // edge-on faces too, where the screen's rounding may decide either way
    for (const korvax::Face& face : korvax::mesh.faces) {
        Front front{{}, m.vga().dac().rgb888(static_cast<uint8_t>(face.colour))};
        for (const korvax::Vertex* v : face.corners) front.polygon.corners.push_back({double(v->sx), double(v->sy)});
        const double facing = facing_the_eye(face);
        if (facing > 0) fronts.push_back(front);
        if (facing > -0.05) nearly.push_back(front);
    }
    const ScreenPolygon solid = outline();
    constexpr double margin = 1.5;
    int wrong = 0, holes = 0, stray = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const size_t at = (static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 3;
            const test::Rgb rgb{shot.rgb[at], shot.rgb[at + 1], shot.rgb[at + 2]};
            const Point p{x - 0.5, double(y)};  // row y is filled from ceil of the left edge
            for (const Front& front : fronts) {
                if (front.polygon.inside_by(p) >= margin && rgb != front.colour) ++wrong;
            }
            bool near_one = false;
            for (const Front& front : nearly) near_one |= rgb == front.colour && front.polygon.inside_by(p) >= -margin;
            if (rgb != test::Rgb{0, 0, 0} && !near_one) ++stray;
            if (solid.inside_by(p) >= margin && rgb == test::Rgb{0, 0, 0}) ++holes;
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels inside a front face in another colour";
    EXPECT_EQ(stray, 0) << "lit pixels of no front face near them";
    EXPECT_EQ(holes, 0) << "black pixels inside the outline";
}

TEST(ObjectFrames, TheTurningGemIsAClosedShadedSolidShowingOnlyItsFrontFaces) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    test::load_korvax_object_for_show(t.dir, m);
    korvax::angle_x = korvax::angle_y = korvax::angle_z = 0;
    korvax::modex_set_mode(m, 1, 320);
    korvax::modex_set_double_buffer(240);
    korvax::dac_write_all(m, korvax::intro_palette);

    int screenshots = 0;
    for (int frame = 1; frame <= 48; ++frame) {
        // The show's steps, which bring every side round in turn.
        korvax::angle_x = static_cast<int16_t>((korvax::angle_x + 10) % 360);
        korvax::angle_y = static_cast<int16_t>((korvax::angle_y + 9) % 360);
        korvax::render_frame(m);
        korvax::modex_flip_page(m, 0, 0);
        if (frame % 8 != 0) continue;
        SCOPED_TRACE("frame " + std::to_string(frame));
        const auto file = t.dir.path() / ("object-" + std::to_string(frame) + ".png");
        host::FrameCapture capture({{}, {{m.now_ps() + 5 * pc::ps_per_ms, file}}, {}}, stderr);
        pc::Pc face(m);
        capture.schedule(face);
        m.wait_until(m.now_ps() + 6 * pc::ps_per_ms);
        const test::Picture shot = test::read_png(file);
        ASSERT_EQ(shot.width, 320);
        ASSERT_EQ(shot.height, 240);
        expect_front_faces_only(shot, m);
        ++screenshots;
    }
    EXPECT_EQ(screenshots, 6);
    korvax::release_object(m);
}

}  // namespace
