/*
 * Flattens the node tree into a list of draw items in screen pixels, then hands the list to SDL in
 * batches. build() walks the tree into mNext; draw() submits that list straight to the current
 * target, while drawChanges() compares it item by item with mShown, repaints the differing areas
 * in a kept texture and copies that texture to the window. On a software renderer a second
 * texture, mLayer, can supply the items below the first change ready drawn. mClip belongs to the
 * walk, and the mBatch members and mIndices belong to submission. An open batch points into its
 * list, so flush() has to run before that list is changed or swapped.
 */
#include "sdl/SdlRenderer.h"

#include "engine/AppContext.h"
#include "engine/Drawables.h"
#include "engine/Input.h"
#include "engine/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mindi {

namespace {

// An item that would take the batch past 65536 vertices starts a new one. A single item larger
// than that still goes out, as a batch of its own.
constexpr std::size_t MAX_BATCH_VERTICES = 1 << 16;

// Rounds to the nearest step and clamps, so 0.5 gives 128 and 1.2 gives 255.
Uint8 channel(float v) { return static_cast<Uint8>(std::clamp(static_cast<int>(v * 255.0f + 0.5f), 0, 255)); }

// Pixels per local unit: the longer axis, so a card narrowing in a flip keeps its resolution.
float axisScale(const Affine& t) { return std::max(std::hypot(t.a, t.b), std::hypot(t.c, t.d)); }

SDL_Rect pixelBounds(const Affine& t, Rect r)
{
    if (r.w <= 0 || r.h <= 0)
        return {0, 0, 0, 0};
    Vec2 corners[4] = {t.apply({r.x, r.y}), t.apply({r.x + r.w, r.y}), t.apply({r.x + r.w, r.y + r.h}),
                       t.apply({r.x, r.y + r.h})};
    // A turn or flip can make any corner the leftmost or topmost, so all four are compared.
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

// Centres the largest rectangle of the image's proportions inside r. A 50×50 image in a 200×100
// box takes the scale min(4, 2) = 2 and becomes 100×100, moved right by 50. An empty image or box
// returns r unchanged, which also avoids dividing by zero.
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
    SDL_RendererInfo info;
    // If the query fails the renderer counts as not software, which turns off both the kept layer
    // and the test for inexact clipping in emit.
    mSoftware = SDL_GetRendererInfo(mRenderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    mCtx.input().alphaSampler = [this](const Sprite& s, Vec2 uv) { return sampleAlpha(s, uv); };
}

// The sampler given to the input captures this object, so it is cleared before anything goes away.
// The SDL renderer must still exist here, because destroying it frees its textures too.
SdlRenderer::~SdlRenderer()
{
    mCtx.input().alphaSampler = nullptr;
    if (mFrameCache)
        SDL_DestroyTexture(mFrameCache);
    if (mLayer)
        SDL_DestroyTexture(mLayer);
}

// Fills mNext without submitting it. The frame number advances first, so that both texture caches
// age their entries against this frame before the walk asks them for textures.
void SdlRenderer::build(Node& root, const Letterbox& box)
{
    ++mFrame;
    mImages.beginFrame(mFrame);
    mText.beginFrame(mFrame);
    mStats.drawCalls = mStats.failedDrawCalls = mStats.triangles = mStats.nodesDrawn = mStats.nodesCulled = 0;

    mNext.clear();
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(mRenderer, &ow, &oh);
    mNext.output = {0, 0, ow, oh};
    Rect vp = box.viewport();
    mNext.viewport = {static_cast<int>(vp.x), static_cast<int>(vp.y), static_cast<int>(std::lround(vp.w)),
                      static_cast<int>(std::lround(vp.h))};
    // The walk starts clipped to the viewport, so no node can draw over the bars around it.
    mClip = mNext.viewport;
    drawNode(root, box.transform(), 1, 0);
    // Read after the walk: building may itself release textures.
    mNext.texturesDropped = mImages.texturesDropped() + mText.texturesDropped();
    mStats.texturesMade = mImages.rasterisedThisFrame() + mText.renderedThisFrame();
}

// Leaves mShown and the kept textures alone, so a later drawChanges still compares against the
// last frame it showed itself.
void SdlRenderer::draw(Node& root, const Letterbox& box)
{
    build(root, box);
    submitAll(mNext);
}

// Returns Nothing when the new list looks the same as the shown one; the window's target has then
// not been touched. Setting whole forces a full repaint but still refreshes the kept frame for the
// next comparison.
SdlRenderer::Drawn SdlRenderer::drawChanges(Node& root, const Letterbox& box, bool whole)
{
    build(root, box);
    mStats.rasterSeconds = 0;
    // Stays -1 for a whole repaint, or when something changed other than by moving.
    mStats.movedPixels = -1;
    const SDL_Rect& out = mNext.output;
    std::int64_t outputPixels = static_cast<std::int64_t>(out.w) * out.h;
    // Has to come before the comparison: on a change of output size it clears mShownValid, since
    // the new texture does not hold the shown frame.
    if (!ensureFrameCache(out.w, out.h)) {
        submitAll(mNext);
        ++mStats.framesWhole;
        mStats.pixelsDrawn = outputPixels;
        return Drawn::Whole;
    }
    std::vector<SDL_Rect> areas;
    float moved = -1;
    std::size_t firstChanged = 0;
    // The order matters: mShown is compared only once it is known to describe the kept frame. When
    // the comparison is skipped or fails, areas, moved and firstChanged are not used.
    whole = whole || !mShownValid || !changedAreas(mShown, mNext, areas, moved, firstChanged);
    if (whole) {
        // The layer stands for the first mLayerItems items of the list, and that match is lost
        // once the lists can't be compared item by item.
        mLayerValid = false;
    } else if (areas.empty()) {
        std::swap(mShown, mNext);
        ++mStats.framesUnchanged;
        mStats.pixelsDrawn = 0;
        mStats.movedPixels = 0;
        return Drawn::Nothing;
    }
    auto pixelsIn = [](const std::vector<SDL_Rect>& rs) {
        std::int64_t n = 0;
        for (auto& r : rs)
            n += static_cast<std::int64_t>(r.w) * r.h;
        return n;
    };
    // Past about half the frame, one pass over everything is cheaper than many clipped ones.
    auto tooMuch = [&](const std::vector<SDL_Rect>& rs) { return 2 * pixelsIn(rs) > outputPixels; };
    std::size_t from = 0;
    if (!whole && mSoftware) {
        // The layer holds items 0 to mLayerItems - 1, so a change below that count makes it stale.
        // With 40 items in it, a first change at 12 spoils it, while one at 55 leaves it usable
        // and items 40 to 54 are drawn over it again.
        if (mLayerValid && firstChanged < mLayerItems)
            mLayerValid = false;
        // The best case: everything below the first change comes from the kept layer.
        std::vector<SDL_Rect> ideal = areas;
        takeInInexact(mNext, firstChanged, ideal);
        // If even this smallest set covers too much, no time is spent on drawing a layer.
        if (tooMuch(ideal)) {
            whole = true;
        } else {
            std::vector<SDL_Rect> withLayer = areas;
            if (mLayerValid && mLayerItems < firstChanged)
                takeInInexact(mNext, mLayerItems, withLayer);
            if (mLayerValid && !tooMuch(withLayer)) {
                areas = std::move(withLayer); // the layer as it is will do
            } else {
                if (!mLayer)
                    mLayer = makeTarget(out.w, out.h);
                if (mLayer) {
                    // What lies below the moving items, kept whole while they alone change.
                    SDL_SetRenderTarget(mRenderer, mLayer);
                    // Draws the background and the items before firstChanged, without the changed
                    // item itself. This must finish before the target switches to the frame cache
                    // below.
                    submitAll(mNext, firstChanged);
                    mLayerItems = firstChanged;
                    mLayerValid = true;
                    areas = std::move(ideal);
                } else {
                    // With no layer to copy from, items from the very bottom are drawn again, so
                    // the areas must also take in inexact items down there.
                    takeInInexact(mNext, 0, areas);
                }
            }
        }
        from = mLayerValid ? mLayerItems : 0;
    }
    std::int64_t area = pixelsIn(areas);
    // Growing the areas may have pushed them past the limit, so they are measured again. At
    // 1280×720 the limit is 460800 pixels; overlapping areas count twice.
    whole = whole || tooMuch(areas);

    // The target still holds the last shown frame, and a partial repaint relies on that for the
    // pixels outside the areas.
    SDL_SetRenderTarget(mRenderer, mFrameCache);
    if (whole) {
        submitAll(mNext);
        ++mStats.framesWhole;
        mStats.pixelsDrawn = outputPixels;
    } else {
        submitAreas(mNext, areas, from);
        ++mStats.framesPartial;
        mStats.pixelsDrawn = area;
        mStats.movedPixels = moved;
    }
    // Switching back runs the queued drawing into the kept frame: SDL's rasterisation.
    Uint64 t0 = SDL_GetPerformanceCounter();
    SDL_SetRenderTarget(mRenderer, nullptr);
    mStats.rasterSeconds = double(SDL_GetPerformanceCounter() - t0) / double(SDL_GetPerformanceFrequency());
    // The copy must reach the whole window, whatever clip was last set on it.
    SDL_RenderSetClipRect(mRenderer, nullptr);
    SDL_RenderCopy(mRenderer, mFrameCache, nullptr, nullptr);
    // From here mShown describes the pixels in mFrameCache, and the older list becomes the one
    // that the next build clears and refills.
    std::swap(mShown, mNext);
    mShownValid = true;
    return whole ? Drawn::Whole : Drawn::Part;
}

SDL_Texture* SdlRenderer::makeTarget(int width, int height)
{
    // In the window's own format the copy to the screen is a plain copy of rows.
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
    if (SDL_Window* w = SDL_RenderGetWindow(mRenderer)) {
        Uint32 f = SDL_GetWindowPixelFormat(w);
        // Other pixel sizes and unknown formats keep ARGB8888.
        if (f != SDL_PIXELFORMAT_UNKNOWN && SDL_BYTESPERPIXEL(f) == 4)
            format = f;
    }
    SDL_Texture* t = SDL_CreateTexture(mRenderer, format, SDL_TEXTUREACCESS_TARGET, width, height);
    // A renderer may refuse the window's format as a target, so the common format gets a second
    // try.
    if (!t && format != SDL_PIXELFORMAT_ARGB8888)
        t = SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!t)
        return nullptr;
    // Copies must replace the pixels below, whatever alpha the drawing left in the target. They
    // are one to one, so no filtering is wanted.
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    return t;
}

// True when a kept frame of this size exists afterwards. A new size drops both textures and marks
// their contents invalid; the layer is made again only when drawChanges needs it.
bool SdlRenderer::ensureFrameCache(int width, int height)
{
    if (mFrameCache && mCacheWidth == width && mCacheHeight == height)
        return true;
    for (SDL_Texture** t : {&mFrameCache, &mLayer})
        if (*t) {
            SDL_DestroyTexture(*t);
            *t = nullptr;
        }
    mShownValid = false;
    mLayerValid = false;
    if (mTargetsUnsupported || width <= 0 || height <= 0 || !SDL_RenderTargetSupported(mRenderer))
        return false;
    mFrameCache = makeTarget(width, height);
    if (!mFrameCache) {
        Log::warning(std::string("no render target, every frame is drawn whole: ") + SDL_GetError());
        // Remembered for good, so the warning comes once and creation is not tried again each
        // frame. An empty output does not set it, so a later usable size gets its chance.
        mTargetsUnsupported = true;
        return false;
    }
    mCacheWidth = width;
    mCacheHeight = height;
    return true;
}

// Pairs items by their place in the list. False means the lists can't be paired and the frame must
// be drawn whole, as when one added node changes the item count. True with no areas means that
// nothing visible in the output differs.
bool SdlRenderer::changedAreas(const DrawList& shown, const DrawList& next, std::vector<SDL_Rect>& areas, float& moved,
                               std::size_t& firstChanged) const
{
    firstChanged = next.items.size();
    // A new texture may get the address of a released one, so equal pointers prove nothing once
    // the count of dropped textures has moved.
    if (!sameRect(shown.output, next.output) || !sameRect(shown.viewport, next.viewport) ||
        shown.items.size() != next.items.size() || shown.texturesDropped != next.texturesDropped)
        return false;
    moved = 0;
    bool onlyMoves = true;
    for (std::size_t i = 0; i < next.items.size(); ++i) {
        const DrawItem& a = shown.items[i];
        const DrawItem& b = next.items[i];
        if (a.vertexCount != b.vertexCount || a.indexCount != b.indexCount)
            return false;
        const SDL_Vertex* va = shown.vertices.data() + a.firstVertex;
        const SDL_Vertex* vb = next.vertices.data() + b.firstVertex;
        // Comparing bytes is strict: 0 and -0 count as different, which costs a repaint but misses
        // no change.
        bool sameGeometry = std::memcmp(va, vb, sizeof(SDL_Vertex) * static_cast<std::size_t>(a.vertexCount)) == 0 &&
                            std::memcmp(shown.indices.data() + a.firstIndex, next.indices.data() + b.firstIndex,
                                        sizeof(int) * static_cast<std::size_t>(a.indexCount)) == 0;
        if (sameGeometry && sameRect(a.clip, b.clip) && a.texture == b.texture)
            continue;
        float furthest = 0;
        // The greatest distance any one vertex travelled, in pixels: from (10, 10) to (13, 14) is
        // 5.
        for (int v = 0; v < a.vertexCount; ++v)
            furthest = std::max(furthest,
                                std::hypot(va[v].position.x - vb[v].position.x, va[v].position.y - vb[v].position.y));
        if (furthest == 0)
            onlyMoves = false; // colour, texture, texture coordinates or clip changed
        firstChanged = std::min(firstChanged, i);
        moved = std::max(moved, furthest);
        SDL_Rect both;
        // The old place must be repainted to erase the item and the new place to show it.
        SDL_UnionRect(&a.bounds, &b.bounds, &both);
        if (SDL_IntersectRect(&both, &next.output, &both))
            areas.push_back(both);
    }
    if (!onlyMoves)
        moved = -1;
    // Join rectangles that touch or lie close, so each pass over the items covers more.
    bool joined = true;
    // The scan starts over after each join, because the larger rectangle may now reach ones
    // already passed. Each join removes an entry, so the loop ends.
    while (joined && areas.size() > 1) {
        joined = false;
        for (std::size_t i = 0; i < areas.size() && !joined; ++i)
            for (std::size_t j = i + 1; j < areas.size() && !joined; ++j) {
                SDL_Rect u;
                SDL_UnionRect(&areas[i], &areas[j], &u);
                auto size = [](const SDL_Rect& r) { return static_cast<std::int64_t>(r.w) * r.h; };
                // Overlapping areas join at any size; separate ones join if the union is at most a
                // quarter larger than their sum. Two 10×10 squares 4 pixels apart give 4 × 240 =
                // 960 against 5 × 200 = 1000 and join; at 6 pixels apart it is 1040 and they stay
                // separate.
                if (SDL_HasIntersection(&areas[i], &areas[j]) || 4 * size(u) <= 5 * (size(areas[i]) + size(areas[j]))) {
                    areas[i] = u;
                    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                }
            }
    }
    constexpr std::size_t MAX_AREAS = 8;
    // Each area costs a pass over the items, so beyond this count one enclosing rectangle replaces
    // them all.
    if (areas.size() > MAX_AREAS) {
        SDL_Rect u = areas.front();
        for (auto& a : areas)
            SDL_UnionRect(&u, &a, &u);
        areas = {u};
    }
    return true;
}

// Grows each area until no inexact item from index from onwards is cut by its edge. An area over x
// 0 to 50 that meets a scaled image at 40 to 90 becomes 0 to 90, and may then reach an item tested
// earlier, hence the repeated passes. Areas may overlap afterwards; submitAreas rebuilds each from
// its background up, so that does no harm.
void SdlRenderer::takeInInexact(const DrawList& list, std::size_t from, std::vector<SDL_Rect>& areas) const
{
    for (SDL_Rect& area : areas) {
        bool grown = true;
        while (grown) {
            grown = false;
            for (std::size_t i = from; i < list.items.size(); ++i) {
                const DrawItem& item = list.items[i];
                if (item.exactWhenClipped || !SDL_HasIntersection(&item.bounds, &area))
                    continue;
                SDL_Rect u;
                SDL_UnionRect(&area, &item.bounds, &u);
                if (!sameRect(u, area)) {
                    area = u;
                    grown = true;
                }
            }
        }
    }
}

// Paints the bars' colour and then the canvas over it, within area or over the whole target when
// area is null. Blending is off so that old pixels are replaced, and any earlier clip is lifted
// because it would cut the fills.
void SdlRenderer::fillBackground(const DrawList& list, const SDL_Rect* area)
{
    SDL_SetRenderDrawBlendMode(mRenderer, SDL_BLENDMODE_NONE);
    SDL_RenderSetClipRect(mRenderer, nullptr);
    SDL_SetRenderDrawColor(mRenderer, channel(mBars.r), channel(mBars.g), channel(mBars.b), 255);
    if (area)
        SDL_RenderFillRect(mRenderer, area);
    else
        SDL_RenderClear(mRenderer);
    SDL_Rect canvas = list.viewport;
    // The canvas is trimmed to the area, so pixels outside it keep what they had.
    if (!area || SDL_IntersectRect(&list.viewport, area, &canvas)) {
        SDL_SetRenderDrawColor(mRenderer, channel(mCanvas.r), channel(mCanvas.g), channel(mCanvas.b), 255);
        SDL_RenderFillRect(mRenderer, &canvas);
    }
    SDL_SetRenderDrawBlendMode(mRenderer, SDL_BLENDMODE_BLEND);
    // The clip was changed behind flush()'s back, so it must set its own again.
    mClipApplied = false;
}

// Draws the items before end over a fresh background; an end past the list is cut to its size.
void SdlRenderer::submitAll(const DrawList& list, std::size_t end)
{
    fillBackground(list, nullptr);
    end = std::min(end, list.items.size());
    for (std::size_t i = 0; i < end; ++i)
        batchItem(list, list.items[i], list.items[i].clip);
    flush();
    SDL_RenderSetClipRect(mRenderer, nullptr);
    mClipApplied = false;
}

// Rebuilds each area from the bottom up: first the layer or the background, then the items from
// index from onwards in list order, with their clips narrowed to the area.
void SdlRenderer::submitAreas(const DrawList& list, const std::vector<SDL_Rect>& areas, std::size_t from)
{
    for (const SDL_Rect& area : areas) {
        if (from > 0 && mLayerValid) {
            SDL_RenderSetClipRect(mRenderer, nullptr);
            // Source and destination are the same rectangle because the layer has the size of the
            // output.
            SDL_RenderCopy(mRenderer, mLayer, &area, &area);
            mClipApplied = false;
        } else {
            fillBackground(list, &area);
        }
        for (std::size_t i = from; i < list.items.size(); ++i) {
            const DrawItem& item = list.items[i];
            SDL_Rect clip;
            if (!SDL_HasIntersection(&item.bounds, &area) || !SDL_IntersectRect(&item.clip, &area, &clip))
                continue;
            batchItem(list, item, clip);
        }
        // Sent before the next area paints its background, so that the drawing order holds where
        // areas overlap.
        flush();
    }
    SDL_RenderSetClipRect(mRenderer, nullptr);
    mClipApplied = false;
}

// Joins items whose vertices lie back to back in the list and share texture and clip. The vertices
// are used in place; only the indices are copied, shifted by the vertices already in the batch, so
// index 2 of a second quad becomes 6. A skipped item leaves a gap and so ends the batch.
void SdlRenderer::batchItem(const DrawList& list, const DrawItem& item, const SDL_Rect& clip)
{
    const SDL_Vertex* first = list.vertices.data() + item.firstVertex;
    bool follows = mBatchVertices && mBatchVertices + mBatchVertexCount == first;
    if (!follows || item.texture != mBatchTexture || !sameRect(clip, mBatchClip) ||
        mBatchVertexCount + item.vertexCount > static_cast<int>(MAX_BATCH_VERTICES))
        flush();
    if (!mBatchVertices) {
        mBatchVertices = first;
        mBatchTexture = item.texture;
        mBatchClip = clip;
    }
    int base = mBatchVertexCount;
    const int* idx = list.indices.data() + item.firstIndex;
    for (int i = 0; i < item.indexCount; ++i)
        mIndices.push_back(base + idx[i]);
    mBatchVertexCount += item.vertexCount;
}

// Draws a node's own components before its children, so children appear on top. Transform, alpha
// and clip are passed down and combined on the way.
void SdlRenderer::drawNode(Node& n, const Affine& parent, float parentAlpha, std::size_t depth)
{
    if (!n.activeSelf() || n.isDestroyed())
        return;
    float alpha = parentAlpha * n.alpha();
    // At this level even a fully opaque colour rounds to 0 in eight bits: 255 / 512 + 0.5 is still
    // below 1.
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
        // Labels skip the onScreen test because text can reach outside the node's rect; drawLabel
        // tests the text's own bounds.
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
    // A turned node clips its children to its upright bounding box. With no overlap the whole
    // subtree is skipped, and mClip is put back because the call may have written to it.
    if (n.clipChildren() && !SDL_IntersectRect(&saved, &bounds, &mClip)) {
        mClip = saved;
        return;
    }
    // One list per depth, because a deeper call fills its own while this one is still looping.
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
    // The mesh stays in local units; the scale tells the tessellation how many pixels one unit
    // covers.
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
    // Asks for the size covered on screen: 100×50 units at scale 1.5 ask for 150×75 pixels.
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

// Has the text rendered at its final pixel size, then divides by the scale to place it in local
// units. Text under one pixel high is skipped.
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
    // A font size of 24 at scale 1.5 gives 36. Beyond 512 the text stops growing on screen, since
    // its pixels are not stretched.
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
    // The outline image reaches this far past the fill on each side, so the culling below uses the
    // outer rectangle.
    float o = image->outlineWidth * inv;
    Rect outer{x - o, y - o, w + 2 * o, h + 2 * o};
    SDL_Rect bounds = pixelBounds(t, outer);
    if (!SDL_HasIntersection(&bounds, &mClip)) {
        ++mStats.nodesCulled;
        return;
    }
    Vec2 snap;
    // The shift is added after the transform: a left edge at 10.3 gets -0.3. Outline and fill
    // share it, so they stay aligned.
    if (t.b == 0 && t.c == 0) { // upright: land on whole pixels
        Vec2 p = t.apply({x, y});
        snap = {std::round(p.x) - p.x, std::round(p.y) - p.y};
    }
    // The outline goes first so that the fill covers its middle.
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

// Appends the mesh to mNext as one item, with positions in screen pixels and alpha multiplied into
// the colours. The mesh is copied, so callers can reuse mMesh straight away. Indices stay relative
// to the item's first vertex until batchItem shifts them.
void SdlRenderer::emit(SDL_Texture* texture, const Mesh& mesh, const Affine& t, float alpha, Vec2 snap)
{
    if (mesh.empty())
        return;
    DrawItem item{texture,
                  mClip,
                  {0, 0, 0, 0},
                  true,
                  static_cast<int>(mNext.vertices.size()),
                  static_cast<int>(mesh.vertices.size()),
                  static_cast<int>(mNext.indices.size()),
                  static_cast<int>(mesh.indices.size())};
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (auto& v : mesh.vertices) {
        Vec2 p = t.apply(v.p) + snap;
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
        mNext.vertices.push_back(
            {{p.x, p.y},
             {channel(v.color.r), channel(v.color.g), channel(v.color.b), channel(v.color.a * alpha)},
             // SDL refuses a whole call over a coordinate a rounding error past 0..1.
             {std::clamp(v.uv.x, 0.0f, 1.0f), std::clamp(v.uv.y, 0.0f, 1.0f)}});
    }
    mNext.indices.insert(mNext.indices.end(), mesh.indices.begin(), mesh.indices.end());
    // A pixel of margin: rasterisers round edges outwards and filtering reaches half a texel.
    auto clampi = [](float v) { return static_cast<int>(std::clamp(v, -1e8f, 1e8f)); };
    int ix0 = clampi(std::floor(x0)) - 1, iy0 = clampi(std::floor(y0)) - 1;
    SDL_Rect reach{ix0, iy0, clampi(std::ceil(x1)) + 1 - ix0, clampi(std::ceil(y1)) + 1 - iy0};
    if (mSoftware && texture) {
        // An image drawn at other than its own size is scaled by a blit that rounds where a
        // clip cuts it (and a turned one goes wholly new ways): such items are drawn uncut.
        int tw = 0, th = 0;
        SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
        // A 64-pixel texture spanning 64.005 pixels counts as unscaled, one spanning 80 does not.
        // Without a texture, or on other renderers, the item stays marked exact and never enlarges
        // an area.
        item.exactWhenClipped = std::fabs((x1 - x0) - tw) < 0.01f && std::fabs((y1 - y0) - th) < 0.01f;
    }
    if (!SDL_IntersectRect(&reach, &mClip, &item.bounds)) {
        // Wholly clipped away: it draws nothing.
        mNext.vertices.resize(static_cast<std::size_t>(item.firstVertex));
        mNext.indices.resize(static_cast<std::size_t>(item.firstIndex));
        return;
    }
    mNext.items.push_back(item);
}

// Sends the open batch and resets it; the null mBatchVertices makes batchItem start a new one. The
// clip is set only when it differs from the one last applied here, so code that sets a clip
// directly must clear mClipApplied.
void SdlRenderer::flush()
{
    if (mIndices.empty()) {
        mBatchVertices = nullptr;
        mBatchVertexCount = 0;
        return;
    }
    if (!mClipApplied || !sameRect(mBatchClip, mAppliedClip)) {
        SDL_RenderSetClipRect(mRenderer, &mBatchClip);
        mAppliedClip = mBatchClip;
        mClipApplied = true;
    }
    if (mRecord) {
        // The record gets its own copies, since the batch only points into a list that is later
        // refilled.
        RecordedBatch b{mBatchTexture, std::vector<SDL_Vertex>(mBatchVertices, mBatchVertices + mBatchVertexCount),
                        mIndices, mBatchClip};
        mRecord->push_back(std::move(b));
    }
    if (SDL_RenderGeometry(mRenderer, mBatchTexture, mBatchVertices, mBatchVertexCount, mIndices.data(),
                           static_cast<int>(mIndices.size())) != 0) {
        ++mStats.failedDrawCalls;
        Log::warning(std::string("draw call failed: ") + SDL_GetError());
    }
    // Failed calls are counted here too.
    ++mStats.drawCalls;
    mStats.triangles += static_cast<int>(mIndices.size() / 3);
    mBatchVertices = nullptr;
    mBatchVertexCount = 0;
    mIndices.clear();
}

// A sprite without an image counts as opaque over its whole rect, one whose image can't be found
// as fully transparent. The fitting repeats drawSprite's, so hits agree with where the image is
// shown.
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
    // Turns uv over the node into uv over the fitted image. With a square image centred in a
    // 200×100 box, uv.x 0.25 lands on the image's left edge, 0, while 0.1 gives -0.3, which is
    // outside and reads as 0.
    Vec2 local{r.x + uv.x * r.w, r.y + uv.y * r.h};
    return SdlImages::sampleAlpha(*image, {(local.x - d.x) / d.w, (local.y - d.y) / d.h});
}

} // namespace mindi
