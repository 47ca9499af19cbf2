// Draws a node tree with SDL_RenderGeometry: depth first in drawing order (the order hit tests
// use), skipping inactive subtrees, multiplying alpha down the tree, with full affine
// transforms, clipping for nodes that clip their children and culling of what lies outside.
// Consecutive triangles with the same texture and clip go out as one draw call.
//
// A frame is first built as a list of draw items (each a mesh with its texture and clip),
// then submitted. drawChanges() keeps the last frame shown in a render target and compares
// the new list with it: when the items are the same ones and only some moved or changed, just
// the rectangles they covered and cover now are drawn again over the kept frame. SDL's
// software renderer rounds a clipped, scaled image differently from an unclipped one, so
// there the items below the first changed one come from a second kept picture (copied, not
// redrawn), and an area grows to take in whole any scaled image above that crosses its edge.
#pragma once

#include "sdl/Letterbox.h"
#include "sdl/SdlImages.h"
#include "sdl/SdlText.h"
#include "sdl/ShapeMesh.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace mindi {

class AppContext;
class Label;
class Node;
class Shape;
class Sprite;

struct FrameStats {
    std::uint64_t framesDrawn = 0;
    std::uint64_t framesSkipped = 0; // nothing had changed
    // Of the last frame drawn: walking the tree and submitting the draw calls, then
    // SDL_RenderPresent (where a software renderer rasterises what was queued).
    double buildSeconds = 0;
    double presentSeconds = 0;
    double totalBuildSeconds = 0;
    double totalPresentSeconds = 0;
    int drawCalls = 0;
    int failedDrawCalls = 0; // refused by SDL (logged)
    int triangles = 0;
    int nodesDrawn = 0;
    int nodesCulled = 0;
    int texturesMade = 0; // SVG rasterisations and text renders
    // Of drawChanges(): frames drawn whole, in part, or found unchanged (nothing drawn).
    std::uint64_t framesWhole = 0;
    std::uint64_t framesPartial = 0;
    std::uint64_t framesUnchanged = 0;
    // Of the last drawChanges(): pixels drawn again (whole frames count every pixel), the
    // furthest a changed vertex moved (0: nothing changed; -1: not known, e.g. only colours
    // changed or the frame was drawn whole), and the seconds SDL spent rasterising into the kept frame.
    std::int64_t pixelsDrawn = 0;
    float movedPixels = -1;
    double rasterSeconds = 0;
};

// One draw call as submitted, for replaying a frame without the engine (benchmarks).
struct RecordedBatch {
    SDL_Texture* texture = nullptr;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    SDL_Rect clip{0, 0, 0, 0}; // w == 0: no clip
};

class SdlRenderer {
public:
    // Installs the alpha sampler of the device's input while it lives.
    SdlRenderer(SDL_Renderer* renderer, AppContext& ctx);
    ~SdlRenderer();
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    void setAntiAlias(bool on) { mAntiAlias = on; }
    void setColors(Color bars, Color canvas)
    {
        mBars = bars;
        mCanvas = canvas;
    }

    // Clears the output, then draws the tree into the letterboxed canvas. Does not present.
    void draw(Node& root, const Letterbox& box);

    enum class Drawn { Nothing, Part, Whole };
    // Brings the kept frame up to date with the tree (all of it when `whole`, or when the
    // frame's items differ from the last ones), then copies it to the output unless nothing
    // changed. Does not present. Without render targets it draws the whole frame each time.
    Drawn drawChanges(Node& root, const Letterbox& box, bool whole);
    // The kept frame no longer matches what is shown (e.g. after a device reset).
    void invalidate() { mShownValid = false; }

    // Alpha of the sprite's image at uv (0..1 over the node's rectangle).
    float sampleAlpha(const Sprite& sprite, Vec2 uv);

    SdlImages& images() { return mImages; }
    SdlText& text() { return mText; }
    FrameStats& stats() { return mStats; }
    // While set, every draw call is also copied here.
    void recordInto(std::vector<RecordedBatch>* out) { mRecord = out; }
    const FrameStats& stats() const { return mStats; }

private:
    struct DrawItem {
        SDL_Texture* texture;
        SDL_Rect clip;
        SDL_Rect bounds;       // pixels it may touch, inside its clip
        bool exactWhenClipped; // draws the same pixels inside any clip rectangle
        int firstVertex, vertexCount;
        int firstIndex, indexCount; // indices count from the item's first vertex
    };
    struct DrawList {
        std::vector<DrawItem> items;
        std::vector<SDL_Vertex> vertices;
        std::vector<int> indices;
        SDL_Rect output{0, 0, 0, 0};
        SDL_Rect viewport{0, 0, 0, 0};
        std::uint64_t texturesDropped = 0;
        void clear()
        {
            items.clear();
            vertices.clear();
            indices.clear();
        }
    };

    void build(Node& root, const Letterbox& box);
    // Rectangles to draw again for `next` over `shown`; false when all must be drawn.
    bool changedAreas(const DrawList& shown, const DrawList& next, std::vector<SDL_Rect>& areas, float& moved,
                      std::size_t& firstChanged) const;
    // Grows areas over items from `from` on that would draw differently when cut.
    void takeInInexact(const DrawList& list, std::size_t from, std::vector<SDL_Rect>& areas) const;
    void submitAll(const DrawList& list, std::size_t end = SIZE_MAX);
    void submitAreas(const DrawList& list, const std::vector<SDL_Rect>& areas, std::size_t from);
    void fillBackground(const DrawList& list, const SDL_Rect* area);
    bool ensureFrameCache(int width, int height);
    SDL_Texture* makeTarget(int width, int height);
    void drawNode(Node& n, const Affine& parent, float parentAlpha, std::size_t depth);
    void drawShape(const Node& n, const Shape& s, const Affine& t, float alpha);
    void drawSprite(const Node& n, const Sprite& s, const Affine& t, float alpha);
    void drawLabel(const Node& n, const Label& l, const Affine& t, float alpha);
    void emit(SDL_Texture* texture, const Mesh& mesh, const Affine& t, float alpha, Vec2 snap = {});
    // Batches of consecutive items with one texture and clip.
    void batchItem(const DrawList& list, const DrawItem& item, const SDL_Rect& clip);
    void flush();

    SDL_Renderer* mRenderer;
    AppContext& mCtx;
    SdlImages mImages;
    SdlText mText;
    bool mAntiAlias = true;
    Color mBars = Color::rgb(12, 12, 16);
    Color mCanvas = Color::black();
    FrameStats mStats;
    std::vector<RecordedBatch>* mRecord = nullptr;
    std::uint64_t mFrame = 0;

    SDL_Rect mClip{0, 0, 0, 0}; // of what is built next

    DrawList mNext;  // being built
    DrawList mShown; // what the kept frame holds
    bool mShownValid = false;
    SDL_Texture* mFrameCache = nullptr;
    int mCacheWidth = 0, mCacheHeight = 0;
    bool mTargetsUnsupported = false;
    bool mSoftware = false;
    // Software renderer: the frame's first mLayerItems items alone, as in mShown.
    SDL_Texture* mLayer = nullptr;
    std::size_t mLayerItems = 0;
    bool mLayerValid = false;

    // The batch being gathered for submission.
    SDL_Texture* mBatchTexture = nullptr;
    SDL_Rect mBatchClip{0, 0, 0, 0};
    SDL_Rect mAppliedClip{0, 0, 0, 0};
    bool mClipApplied = false;
    const SDL_Vertex* mBatchVertices = nullptr;
    int mBatchVertexCount = 0;
    std::vector<int> mIndices;
    Mesh mMesh;
    std::deque<std::vector<Node*>> mChildLists; // one per depth; a deque keeps them in place
};

} // namespace mindi
