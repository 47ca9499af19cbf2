/*
 * Checks the generated triangle meshes without opening a window. Each function under test fills a
 * Mesh supplied by the caller; the tests then compare the summed triangle area with a formula, or
 * look at vertex positions, colours and texture coordinates.
 */
#include "sdl/ShapeMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace mindi;

namespace {

constexpr float PI = 3.14159265f;

// Adds half the absolute cross product of each index triple. Winding does not matter, but
// overlapping triangles count twice, so a mesh that covers some part more than once comes out too
// large.
float area(const Mesh& m)
{
    float total = 0;
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        Vec2 a = m.vertices[m.indices[i]].p, b = m.vertices[m.indices[i + 1]].p, c = m.vertices[m.indices[i + 2]].p;
        total += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    return total;
}

} // namespace

TEST(SdlShapeMesh, ShapesCoverTheirArea)
{
    struct Case {
        const char* name;
        ShapeStyle style;
        float expected;
    };
    ShapeStyle rect{ShapeKind::RoundedRect, {10, 20, 100, 60}};
    ShapeStyle rounded = rect;
    rounded.radius = 10;
    ShapeStyle tooRound = rect;
    tooRound.radius = 500; // clamped to half the height
    ShapeStyle bordered = rounded;
    // The expected area is the same as without a border, so the border has to lie within the
    // outline and the fill must not run beneath it.
    bordered.border = Color::black();
    bordered.borderWidth = 4;
    ShapeStyle ellipse{ShapeKind::Ellipse, {0, 0, 100, 60}};
    ShapeStyle ring{ShapeKind::Ring, {0, 0, 100, 100}};
    ring.thickness = 10;
    // Rounding removes (4 − π) × r² in total from the four corners. The radius of 500 is limited
    // to 30, half the height of 60, hence the factor 900.
    Case cases[] = {
        {"rectangle", rect, 6000},
        {"rounded", rounded, 6000 - (4 - PI) * 100},
        {"radius clamped", tooRound, 6000 - (4 - PI) * 900},
        {"border and fill together", bordered, 6000 - (4 - PI) * 100},
        {"ellipse", ellipse, PI * 50 * 30},
        {"ring", ring, PI * (50 * 50 - 40 * 40)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m;
        tessellateShape(c.style, 2, false, m);
        // Chords cut slightly inside the true curve, so half a percent is allowed.
        EXPECT_NEAR(area(m), c.expected, c.expected * 0.005f);
    }
}

TEST(SdlShapeMesh, GradientBorderAndFringeColours)
{
    ShapeStyle s{ShapeKind::RoundedRect, {0, 0, 100, 100}, 10, Color{1, 0, 0, 1}, Color{0, 0, 1, 1}};
    Mesh m;
    tessellateShape(s, 1, false, m);
    for (auto& v : m.vertices) {
        float t = v.p.y / 100;
        EXPECT_NEAR(v.color.r, 1 - t, 1e-4);
        EXPECT_NEAR(v.color.b, t, 1e-4);
    }

    Mesh soft;
    tessellateShape(s, 1, true, soft);
    int clear = 0;
    for (auto& v : soft.vertices)
        if (v.color.a == 0) {
            ++clear;
            // One pixel outside the shape: a radius-10 rounding of the square 10..90.
            float dx = v.p.x - std::clamp(v.p.x, 10.0f, 90.0f), dy = v.p.y - std::clamp(v.p.y, 10.0f, 90.0f);
            EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 11, 0.01) << v.p.x << "," << v.p.y;
        }
    // Makes sure the loop really met fringe vertices and did not pass by finding none.
    EXPECT_GT(clear, 8);

    Mesh empty;
    // A shape without width must give no triangles at all, not even a soft edge.
    tessellateShape({ShapeKind::Ellipse, {0, 0, 0, 10}}, 1, true, empty);
    EXPECT_TRUE(empty.empty());
}

TEST(SdlShapeMesh, FillMeshesCoverTheirShare)
{
    Rect r{0, 0, 200, 100};
    for (float amount : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        SCOPED_TRACE(amount);
        for (bool clockwise : {true, false}) {
            Mesh radial;
            radialFillMesh(r, amount, clockwise, Color::white(), radial);
            EXPECT_NEAR(area(radial), amount * 20000, 1);
        }
        Mesh horizontal;
        horizontalFillMesh(r, amount, Color::white(), horizontal);
        EXPECT_NEAR(area(horizontal), amount * 20000, 1);
        // A partial fill cuts the image off at the given share instead of squeezing all of it into
        // the smaller width.
        for (auto& v : horizontal.vertices)
            EXPECT_LE(v.uv.x, amount + 1e-6f);
    }
    // An eighth of a square is the triangle up to its top-right corner.
    Mesh eighth;
    // The fill starts at the top and turns clockwise by 45 degrees, giving the triangle (50,50),
    // (50,0), (100,0) with area 50 × 50 / 2 = 1250.
    radialFillMesh({0, 0, 100, 100}, 0.125f, true, Color::white(), eighth);
    EXPECT_NEAR(area(eighth), 1250, 1);
}

TEST(SdlShapeMesh, ArcsAreCutFinerWhenLarger)
{
    // However small the arc, it keeps at least one segment.
    EXPECT_EQ(arcSegments(0.2f, PI / 2), 1);
    int small = arcSegments(10, PI / 2), large = arcSegments(200, PI / 2);
    EXPECT_LT(small, large);
    // The chord error stays under a quarter pixel.
    float step = (PI / 2) / large;
    // In the middle of a chord the gap to the arc is r × (1 − cos(step / 2)).
    EXPECT_LT(200 * (1 - std::cos(step / 2)), 0.25f);
}
