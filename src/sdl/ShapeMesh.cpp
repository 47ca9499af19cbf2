/*
 * Turns shapes, textured quads and partial fills into triangles appended to the caller's mesh. For
 * a shape, tessellateShape cuts one or two closed loops of points with outward normals, and
 * Painter joins them into a fan from the centre, a strip between loops and a fading band along the
 * edge. New indices count from the vertices already present, so a mesh can take several pieces.
 * Loops joined by a strip need equal point counts, so both are cut with the same segment count.
 */
#include "sdl/ShapeMesh.h"

#include <algorithm>
#include <cmath>

namespace mindi {

namespace {

constexpr float PI = 3.14159265358979f;

struct OutlinePoint {
    Vec2 p;
    Vec2 n; // outward unit normal
};

Vec2 normalised(Vec2 v)
{
    float len = std::sqrt(v.x * v.x + v.y * v.y);
    // A vector too short to have a direction gives zero instead of a division by zero.
    return len > 1e-9f ? Vec2{v.x / len, v.y / len} : Vec2{0, 0};
}

// Clockwise on screen (y grows downward), starting on the left edge below the top-left corner.
void roundedOutline(Rect r, float radius, int segments, std::vector<OutlinePoint>& out)
{
    out.clear();
    const Vec2 centres[4] = {{r.x + radius, r.y + radius},
                             {r.x + r.w - radius, r.y + radius},
                             {r.x + r.w - radius, r.y + r.h - radius},
                             {r.x + radius, r.y + r.h - radius}};
    // Each corner is a quarter turn. As y grows downward, PI points left and 1.5 PI points up, so
    // the first arc runs from the left edge to the top.
    const float starts[4] = {PI, 1.5f * PI, 0, 0.5f * PI};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i <= segments; ++i) {
            float a = starts[k] + 0.5f * PI * static_cast<float>(i) / static_cast<float>(segments);
            Vec2 n{std::cos(a), std::sin(a)};
            // Both ends of each arc are kept, giving 4 * (segments + 1) points. At radius 0 an
            // arc's points coincide but their normals differ, which lets the fringe turn the
            // corner.
            out.push_back({centres[k] + n * radius, n});
        }
}

void ellipseOutline(Vec2 c, float rx, float ry, int segments, std::vector<OutlinePoint>& out)
{
    out.clear();
    for (int i = 0; i < segments; ++i) {
        float a = 2 * PI * static_cast<float>(i) / static_cast<float>(segments);
        float cs = std::cos(a), sn = std::sin(a);
        // The normal divides by the axes where the point multiplies: with rx 20 and ry 10 at 45
        // degrees, the point lies along (2, 1) but the normal along (1, 2). A zero axis falls back
        // to the plain cosine or sine.
        Vec2 n = normalised({rx > 0 ? cs / rx : cs, ry > 0 ? sn / ry : sn});
        out.push_back({{c.x + rx * cs, c.y + ry * sn}, n});
    }
}

class Painter {
public:
    Painter(const ShapeStyle& s, Mesh& m) : mStyle(s), mMesh(m) {}

    Color gradientAt(float y) const
    {
        // Measured against the whole shape even for an inner outline: at height 100 with a 10-unit
        // border, the fill's top edge has t = 0.1.
        const Rect& r = mStyle.rect;
        float t = r.h > 0 ? std::clamp((y - r.y) / r.h, 0.0f, 1.0f) : 0;
        return lerp(mStyle.top, mStyle.bottom, t);
    }

    // Adds the outline's points; a null colour means the gradient.
    int addOutline(const std::vector<OutlinePoint>& pts, const Color* flat)
    {
        int base = static_cast<int>(mMesh.vertices.size());
        for (auto& op : pts)
            mMesh.add(op.p, flat ? *flat : gradientAt(op.p.y));
        return base;
    }

    // Needs an outline whose every edge can be seen from the centre. The outline's points end up
    // as the last vertices, which filledWithBorder uses to find their base.
    void fan(const std::vector<OutlinePoint>& pts, Vec2 centre)
    {
        int c = mMesh.add(centre, gradientAt(centre.y));
        int base = addOutline(pts, nullptr);
        int n = static_cast<int>(pts.size());
        for (int i = 0; i < n; ++i)
            mMesh.triangle(c, base + i, base + (i + 1) % n);
    }

    // Quads between two outlines of the same length, already in the mesh.
    void strip(int a, int b, int n)
    {
        for (int i = 0; i < n; ++i) {
            int j = (i + 1) % n;
            mMesh.triangle(a + i, a + j, b + j);
            mMesh.triangle(a + i, b + j, b + i);
        }
    }

    // A transparent band of `width` along the outline whose points start at `base`.
    void fringe(const std::vector<OutlinePoint>& pts, int base, float width)
    {
        int n = static_cast<int>(pts.size());
        int outer = static_cast<int>(mMesh.vertices.size());
        for (int i = 0; i < n; ++i) {
            // A copy, because add may reallocate the vertices. Only alpha changes, so the edge
            // fades out without shifting in hue.
            Color c = mMesh.vertices[base + i].color;
            c.a = 0;
            mMesh.add(pts[i].p + pts[i].n * width, c);
        }
        strip(base, outer, n);
    }

private:
    const ShapeStyle& mStyle;
    Mesh& mMesh;
};

void filledWithBorder(const ShapeStyle& s, const std::vector<OutlinePoint>& outer,
                      const std::vector<OutlinePoint>& inner, bool hasBorder, float fringeWidth, Mesh& out)
{
    Painter p(s, out);
    Vec2 centre{s.rect.x + s.rect.w / 2, s.rect.y + s.rect.h / 2};
    if (!hasBorder) {
        p.fan(outer, centre);
        if (fringeWidth > 0)
            p.fringe(outer, static_cast<int>(out.vertices.size() - outer.size()), fringeWidth);
        return;
    }
    // The border lies beside the fill, not over it. The inner outline is added again in the border
    // colour because a shared vertex could hold only one of the two colours.
    p.fan(inner, centre);
    int o = p.addOutline(outer, &s.border);
    int i = p.addOutline(inner, &s.border);
    p.strip(o, i, static_cast<int>(outer.size()));
    if (fringeWidth > 0)
        p.fringe(outer, o, fringeWidth);
}

} // namespace

int arcSegments(float radiusPixels, float angle)
{
    if (radiusPixels < 0.5f)
        return 1;
    // A chord spanning an angle s strays r * (1 - cos(s / 2)) from its arc; setting that to 1/4
    // pixel gives the step. Radius 10 over a quarter turn: step 0.448, 1.571 / 0.448 = 3.5, so 4
    // segments. The cap of 128 takes precedence on very large arcs.
    float step = 2 * std::acos(std::max(-1.0f, 1 - 0.25f / radiusPixels));
    return std::clamp(static_cast<int>(std::ceil(angle / step)), 1, 128);
}

void tessellateShape(const ShapeStyle& s, float pixelsPerUnit, bool antiAlias, Mesh& out)
{
    const Rect& r = s.rect;
    if (r.w <= 0 || r.h <= 0)
        return;
    // One pixel in local units: at 2 pixels per unit the fringe is 0.5 wide.
    float fringeWidth = antiAlias && pixelsPerUnit > 0 ? 1.0f / pixelsPerUnit : 0;
    float halfMin = std::min(r.w, r.h) / 2;
    // Limited to half the shorter side so the inner outline never gets a negative size.
    float bw = std::clamp(s.borderWidth, 0.0f, halfMin);
    bool hasBorder = bw > 0 && s.border.a > 0;
    std::vector<OutlinePoint> outer, inner;
    Vec2 centre{r.x + r.w / 2, r.y + r.h / 2};

    switch (s.kind) {
    case ShapeKind::RoundedRect: {
        float radius = std::clamp(s.radius, 0.0f, halfMin);
        // With a fringe, even a square corner gets two segments, so that a diagonal normal fills
        // the fringe's corner.
        int segs = std::max(arcSegments(radius * pixelsPerUnit, PI / 2), fringeWidth > 0 ? 2 : 1);
        roundedOutline(r, radius, segs, outer);
        if (hasBorder)
            roundedOutline({r.x + bw, r.y + bw, r.w - 2 * bw, r.h - 2 * bw}, std::max(0.0f, radius - bw), segs, inner);
        filledWithBorder(s, outer, inner, hasBorder, fringeWidth, out);
        return;
    }
    case ShapeKind::Ellipse: {
        // The longer half-axis sets the fineness, with at least 8 segments so tiny ellipses stay
        // round.
        int segs = std::max(8, arcSegments(std::max(r.w, r.h) / 2 * pixelsPerUnit, 2 * PI));
        ellipseOutline(centre, r.w / 2, r.h / 2, segs, outer);
        if (hasBorder)
            ellipseOutline(centre, r.w / 2 - bw, r.h / 2 - bw, segs, inner);
        filledWithBorder(s, outer, inner, hasBorder, fringeWidth, out);
        return;
    }
    case ShapeKind::Ring: {
        float t = std::clamp(s.thickness, 0.0f, halfMin);
        if (t <= 0)
            return;
        int segs = std::max(8, arcSegments(std::max(r.w, r.h) / 2 * pixelsPerUnit, 2 * PI));
        ellipseOutline(centre, r.w / 2, r.h / 2, segs, outer);
        ellipseOutline(centre, r.w / 2 - t, r.h / 2 - t, segs, inner);
        Painter p(s, out);
        int o = p.addOutline(outer, nullptr);
        int i = p.addOutline(inner, nullptr);
        p.strip(o, i, segs);
        if (fringeWidth > 0) {
            p.fringe(outer, o, fringeWidth);
            // The inner edge faces the hole, so its normals are reversed to make its fringe fade
            // inward.
            for (auto& ip : inner)
                ip.n = ip.n * -1.0f;
            p.fringe(inner, i, fringeWidth);
        }
        return;
    }
    }
}

void quadMesh(Rect r, Rect uv, Color c, Mesh& out)
{
    int a = out.add({r.x, r.y}, c, {uv.x, uv.y});
    int b = out.add({r.x + r.w, r.y}, c, {uv.x + uv.w, uv.y});
    int d = out.add({r.x + r.w, r.y + r.h}, c, {uv.x + uv.w, uv.y + uv.h});
    int e = out.add({r.x, r.y + r.h}, c, {uv.x, uv.y + uv.h});
    out.triangle(a, b, d);
    out.triangle(a, d, e);
}

void horizontalFillMesh(Rect r, float amount, Color c, Mesh& out)
{
    amount = std::clamp(amount, 0.0f, 1.0f);
    if (amount <= 0)
        return;
    // Position and texture are cut by the same share, so the image is cropped, not squeezed: 0.25
    // of an 80-wide rectangle is 20 wide and shows u from 0 to 0.25.
    quadMesh({r.x, r.y, r.w * amount, r.h}, {0, 0, amount, 1}, c, out);
}

void radialFillMesh(Rect r, float amount, bool clockwise, Color c, Mesh& out)
{
    amount = std::clamp(amount, 0.0f, 1.0f);
    if (amount <= 0 || r.w <= 0 || r.h <= 0)
        return;
    if (amount >= 1) {
        quadMesh(r, {0, 0, 1, 1}, c, out);
        return;
    }
    float hw = r.w / 2, hh = r.h / 2;
    Vec2 centre{r.x + hw, r.y + hh};
    // Angles run clockwise from twelve o'clock; the rectangle's corners split the sweep so
    // that every triangle of the fan has its far edge on one side of the rectangle.
    float sweep = amount * 2 * PI;
    // Angle from twelve o'clock to the top-right corner: 45 degrees for a square, larger for a
    // wide rectangle.
    float corner = std::atan2(hw, hh);
    float angles[6];
    int count = 0;
    angles[count++] = 0;
    // Corners short of the sweep become fan points. A square at amount 0.25 gets 0, 45 and 90
    // degrees, hence two triangles. Six entries suffice: start, four corners and end.
    for (float a : {corner, PI - corner, PI + corner, 2 * PI - corner})
        if (a < sweep)
            angles[count++] = a;
    angles[count++] = sweep;

    auto vertexAt = [&](Vec2 p) {
        // Mirrors the position before the texture coordinates are taken from it, so the pie runs
        // the other way while the image keeps its orientation.
        if (!clockwise)
            p.x = 2 * centre.x - p.x;
        return out.add(p, c, {(p.x - r.x) / r.w, (p.y - r.y) / r.h});
    };
    int centreIndex = vertexAt(centre);
    int previous = -1;
    for (int i = 0; i < count; ++i) {
        float a = angles[i];
        Vec2 d{std::sin(a), -std::cos(a)};
        // Distance along the ray to the vertical sides, and below it to the horizontal ones; the
        // nearer is where the ray leaves the rectangle. A ray parallel to a pair of sides gets a
        // huge distance so the other wins.
        float tx = std::fabs(d.x) > 1e-6f ? hw / std::fabs(d.x) : 1e30f;
        float ty = std::fabs(d.y) > 1e-6f ? hh / std::fabs(d.y) : 1e30f;
        int v = vertexAt(centre + d * std::min(tx, ty));
        if (previous >= 0) {
            // Mirroring reverses the winding, so the last two indices swap to restore it.
            if (clockwise)
                out.triangle(centreIndex, previous, v);
            else
                out.triangle(centreIndex, v, previous);
        }
        previous = v;
    }
}

} // namespace mindi
