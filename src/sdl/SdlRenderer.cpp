#include "sdl/SdlRenderer.h"

#include "engine/AppContext.h"
#include "engine/Drawables.h"
#include "engine/Input.h"
#include "engine/Log.h"

#include <algorithm>
#include <cmath>

namespace mindi {

namespace {

constexpr std::size_t MAX_BATCH_VERTICES = 1 << 16;

Uint8 channel(float v) { return static_cast<Uint8>(std::clamp(static_cast<int>(v * 255.0f + 0.5f), 0, 255)); }

// Pixels per local unit: the longer axis, so a card narrowing in a flip keeps its resolution.
float axisScale(const Affine& t) { return std::max(std::hypot(t.a, t.b), std::hypot(t.c, t.d)); }

SDL_Rect pixelBounds(const Affine& t, Rect r)
{
    if (r.w <= 0 || r.h <= 0)
        return {0, 0, 0, 0};
    Vec2 corners[4] = {t.apply({r.x, r.y}), t.apply({r.x + r.w, r.y}), t.apply({r.x + r.w, r.y + r.h}),
                       t.apply({r.x, r.y + r.h})};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (auto& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    // Stay inside int range for nodes far off screen.
    auto clampi = [](float v) { return static_cast<int>(std::clamp(v, -1e8f, 1e8f)); };
    int ix0 = clampi(std::floor(x0)), iy0 = clampi(std::floor(y0));
    return {ix0, iy0, clampi(std::ceil(x1)) - ix0, clampi(std::ceil(y1)) - iy0};
}

Rect fitAspect(Rect r, int width, int height)
{
    if (width <= 0 || height <= 0 || r.w <= 0 || r.h <= 0)
        return r;
    float s = std::min(r.w / width, r.h / height);
    float w = width * s, h = height * s;
    return {r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h};
}

bool sameRect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

} // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, AppContext& ctx)
    : mRenderer(renderer), mCtx(ctx), mImages(renderer, ctx.assets()), mText(renderer)
{
    SDL_SetRenderDrawBlendMode(mRenderer, SDL_BLENDMODE_BLEND);
    mCtx.input().alphaSampler = [this](const Sprite& s, Vec2 uv) { return sampleAlpha(s, uv); };
}

SdlRenderer::~SdlRenderer() { mCtx.input().alphaSampler = nullptr; }

void SdlRenderer::draw(Node& root, const Letterbox& box)
{
    ++mFrame;
    mImages.beginFrame(mFrame);
    mText.beginFrame(mFrame);
    mStats.drawCalls = mStats.failedDrawCalls = mStats.triangles = mStats.nodesDrawn = mStats.nodesCulled = 0;

    SDL_RenderSetClipRect(mRenderer, nullptr);
    SDL_SetRenderDrawColor(mRenderer, channel(mBars.r), channel(mBars.g), channel(mBars.b), 255);
    SDL_RenderClear(mRenderer);

    Rect vp = box.viewport();
    mClip = {static_cast<int>(vp.x), static_cast<int>(vp.y), static_cast<int>(std::lround(vp.w)),
             static_cast<int>(std::lround(vp.h))};
    SDL_SetRenderDrawColor(mRenderer, channel(mCanvas.r), channel(mCanvas.g), channel(mCanvas.b), 255);
    SDL_RenderFillRect(mRenderer, &mClip);
    SDL_RenderSetClipRect(mRenderer, &mClip);
    mAppliedClip = mClip;

    drawNode(root, box.transform(), 1, 0);
    flush();
    SDL_RenderSetClipRect(mRenderer, nullptr);
    mStats.texturesMade = mImages.rasterisedThisFrame() + mText.renderedThisFrame();
}

void SdlRenderer::drawNode(Node& n, const Affine& parent, float parentAlpha, std::size_t depth)
{
    if (!n.activeSelf() || n.isDestroyed())
        return;
    float alpha = parentAlpha * n.alpha();
    if (alpha <= 1.0f / 512)
        return;
    Affine t = parent * n.localTransform();
    // Zero scale, or a flip standing edge-on: nothing below can show.
    if (std::fabs(t.a * t.d - t.b * t.c) < 1e-10f)
        return;

    SDL_Rect bounds = pixelBounds(t, n.localRect());
    bool onScreen = SDL_HasIntersection(&bounds, &mClip);
    for (auto& c : n.components()) {
        if (!c->enabled())
            continue;
        Component* comp = c.get();
        if (auto label = dynamic_cast<Label*>(comp)) {
            drawLabel(n, *label, t, alpha);
        } else if (auto shape = dynamic_cast<Shape*>(comp)) {
            onScreen ? drawShape(n, *shape, t, alpha) : void(++mStats.nodesCulled);
        } else if (auto sprite = dynamic_cast<Sprite*>(comp)) {
            onScreen ? drawSprite(n, *sprite, t, alpha) : void(++mStats.nodesCulled);
        }
    }

    if (n.childCount() == 0)
        return;
    SDL_Rect saved = mClip;
    if (n.clipChildren() && !SDL_IntersectRect(&saved, &bounds, &mClip)) {
        mClip = saved;
        return;
    }
    if (mChildLists.size() <= depth)
        mChildLists.resize(depth + 1);
    std::vector<Node*>& kids = mChildLists[depth];
    sortedChildren(n, kids);
    for (Node* k : kids)
        drawNode(*k, t, alpha, depth + 1);
    mClip = saved;
}

void SdlRenderer::drawShape(const Node& n, const Shape& s, const Affine& t, float alpha)
{
    mMesh.clear();
    tessellateShape(ShapeStyle::of(s, n.localRect()), axisScale(t), mAntiAlias, mMesh);
    emit(nullptr, mMesh, t, alpha);
    ++mStats.nodesDrawn;
}

void SdlRenderer::drawSprite(const Node& n, const Sprite& s, const Affine& t, float alpha)
{
    if (s.image().empty())
        return;
    SdlImages::Image* image = mImages.find(s.image());
    if (!image)
        return;
    Rect r = n.localRect();
    Rect d = s.preserveAspect() ? fitAspect(r, image->width, image->height) : r;
    float m = axisScale(t);
    SDL_Texture* texture = mImages.texture(*image, d.w * m, d.h * m);
    if (!texture)
        return;
    mMesh.clear();
    switch (s.fillMode()) {
    case FillMode::None: quadMesh(d, {0, 0, 1, 1}, s.color(), mMesh); break;
    case FillMode::Horizontal: horizontalFillMesh(d, s.fillAmount(), s.color(), mMesh); break;
    case FillMode::Radial360: radialFillMesh(d, s.fillAmount(), s.fillClockwise(), s.color(), mMesh); break;
    }
    emit(texture, mMesh, t, alpha);
    ++mStats.nodesDrawn;
}

void SdlRenderer::drawLabel(const Node& n, const Label& l, const Affine& t, float alpha)
{
    if (l.text().empty())
        return;
    float m = axisScale(t);
    float pixels = l.fontSize() * m;
    if (pixels < 1)
        return;
    Rect r = n.localRect();
    SdlText::Request req;
    req.text = l.text();
    req.family = l.font();
    req.bold = l.bold();
    req.pixelSize = std::clamp(static_cast<int>(std::lround(pixels)), 1, 512);
    req.wrapWidth = l.wrap() && r.w > 0 ? static_cast<int>(std::floor(r.w * m)) : 0;
    if (l.autoShrink() && r.w > 0 && r.h > 0) {
        req.boxWidth = std::max(1, static_cast<int>(std::floor(r.w * m)));
        req.boxHeight = std::max(1, static_cast<int>(std::floor(r.h * m)));
    }
    req.align = l.hAlign();
    req.outline = l.outline().a > 0;
    const SdlText::Image* image = mText.get(req);
    if (!image)
        return;

    // Texture pixels map one to one onto screen pixels.
    float inv = 1 / m;
    float w = image->width * inv, h = image->height * inv;
    float x = l.hAlign() == HAlign::Left ? r.x : l.hAlign() == HAlign::Right ? r.x + r.w - w : r.x + (r.w - w) / 2;
    float y = l.vAlign() == VAlign::Top ? r.y : l.vAlign() == VAlign::Bottom ? r.y + r.h - h : r.y + (r.h - h) / 2;
    float o = image->outlineWidth * inv;
    Rect outer{x - o, y - o, w + 2 * o, h + 2 * o};
    SDL_Rect bounds = pixelBounds(t, outer);
    if (!SDL_HasIntersection(&bounds, &mClip)) {
        ++mStats.nodesCulled;
        return;
    }
    Vec2 snap;
    if (t.b == 0 && t.c == 0) { // upright: land on whole pixels
        Vec2 p = t.apply({x, y});
        snap = {std::round(p.x) - p.x, std::round(p.y) - p.y};
    }
    if (image->outline) {
        mMesh.clear();
        quadMesh(outer, {0, 0, 1, 1}, l.outline(), mMesh);
        emit(image->outline, mMesh, t, alpha, snap);
    }
    mMesh.clear();
    quadMesh({x, y, w, h}, {0, 0, 1, 1}, l.color(), mMesh);
    emit(image->fill, mMesh, t, alpha, snap);
    ++mStats.nodesDrawn;
}

void SdlRenderer::emit(SDL_Texture* texture, const Mesh& mesh, const Affine& t, float alpha, Vec2 snap)
{
    if (mesh.empty())
        return;
    if (!sameRect(mClip, mAppliedClip)) {
        flush();
        SDL_RenderSetClipRect(mRenderer, &mClip);
        mAppliedClip = mClip;
    }
    if (texture != mBatchTexture || mVertices.size() + mesh.vertices.size() > MAX_BATCH_VERTICES)
        flush();
    mBatchTexture = texture;
    int base = static_cast<int>(mVertices.size());
    for (auto& v : mesh.vertices) {
        Vec2 p = t.apply(v.p) + snap;
        mVertices.push_back({{p.x, p.y},
                             {channel(v.color.r), channel(v.color.g), channel(v.color.b), channel(v.color.a * alpha)},
                             // SDL refuses a whole call over a coordinate a rounding error past 0..1.
                             {std::clamp(v.uv.x, 0.0f, 1.0f), std::clamp(v.uv.y, 0.0f, 1.0f)}});
    }
    for (int i : mesh.indices)
        mIndices.push_back(base + i);
}

void SdlRenderer::flush()
{
    if (mIndices.empty())
        return;
    if (mRecord)
        mRecord->push_back({mBatchTexture, mVertices, mIndices, mAppliedClip});
    if (SDL_RenderGeometry(mRenderer, mBatchTexture, mVertices.data(), static_cast<int>(mVertices.size()),
                           mIndices.data(), static_cast<int>(mIndices.size())) != 0) {
        ++mStats.failedDrawCalls;
        Log::warning(std::string("draw call failed: ") + SDL_GetError());
    }
    ++mStats.drawCalls;
    mStats.triangles += static_cast<int>(mIndices.size() / 3);
    mVertices.clear();
    mIndices.clear();
}

float SdlRenderer::sampleAlpha(const Sprite& s, Vec2 uv)
{
    if (s.image().empty())
        return 1;
    SdlImages::Image* image = mImages.find(s.image());
    if (!image)
        return 0;
    Rect r = s.node().localRect();
    Rect d = s.preserveAspect() ? fitAspect(r, image->width, image->height) : r;
    if (d.w <= 0 || d.h <= 0)
        return 0;
    Vec2 local{r.x + uv.x * r.w, r.y + uv.y * r.h};
    return SdlImages::sampleAlpha(*image, {(local.x - d.x) / d.w, (local.y - d.y) / d.h});
}

} // namespace mindi
