// Triangle meshes for what the renderer draws: shapes (rounded rectangles with a vertical
// gradient and border, ellipses, rings), textured quads and the two image fill modes. Meshes
// are in a node's local coordinates; the renderer transforms them. No SDL here, so the
// geometry is testable on its own.
#pragma once

#include "engine/Drawables.h"
#include "engine/Math.h"

#include <vector>

namespace mindi {

struct MeshVertex {
    Vec2 p;
    Color color;
    Vec2 uv;
};

struct Mesh {
    std::vector<MeshVertex> vertices;
    std::vector<int> indices;

    void clear()
    {
        vertices.clear();
        indices.clear();
    }
    bool empty() const { return indices.empty(); }
    int add(Vec2 p, Color c, Vec2 uv = {}) // index of the new vertex
    {
        vertices.push_back({p, c, uv});
        return static_cast<int>(vertices.size()) - 1;
    }
    void triangle(int a, int b, int c)
    {
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
    }
};

struct ShapeStyle {
    ShapeKind kind = ShapeKind::RoundedRect;
    Rect rect;
    float radius = 0;
    Color top = Color::white();
    Color bottom = Color::white();
    Color border{0, 0, 0, 0};
    float borderWidth = 0;
    float thickness = 6; // rings

    static ShapeStyle of(const Shape& s, Rect rect)
    {
        return {s.kind(), rect, s.radius(), s.color(), s.color2(), s.borderColor(), s.borderWidth(), s.thickness()};
    }
};

// pixelsPerUnit sets how finely curves are cut and, with antiAlias, the width of the soft
// one-pixel fringe laid around the outline.
void tessellateShape(const ShapeStyle& style, float pixelsPerUnit, bool antiAlias, Mesh& out);

// The rectangle r showing the texture area uv.
void quadMesh(Rect r, Rect uv, Color c, Mesh& out);
// Only the left `amount` (0..1) of the rectangle and of its texture.
void horizontalFillMesh(Rect r, float amount, Color c, Mesh& out);
// A pie of `amount` (0..1) of a full turn starting at twelve o'clock.
void radialFillMesh(Rect r, float amount, bool clockwise, Color c, Mesh& out);

// Segments for an arc of `angle` radians and `radiusPixels` so the chord strays < 1/4 pixel.
int arcSegments(float radiusPixels, float angle);

} // namespace mindi
