// Draws a node tree with SDL_RenderGeometry: depth first in drawing order (the order hit tests
// use), skipping inactive subtrees, multiplying alpha down the tree, with full affine
// transforms, clipping for nodes that clip their children and culling of what lies outside.
// Consecutive triangles with the same texture and clip go out as one draw call.
#pragma once

#include "sdl/Letterbox.h"
#include "sdl/SdlImages.h"
#include "sdl/SdlText.h"
#include "sdl/ShapeMesh.h"

#include <SDL.h>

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

    // Alpha of the sprite's image at uv (0..1 over the node's rectangle).
    float sampleAlpha(const Sprite& sprite, Vec2 uv);

    SdlImages& images() { return mImages; }
    SdlText& text() { return mText; }
    FrameStats& stats() { return mStats; }
    // While set, every draw call is also copied here.
    void recordInto(std::vector<RecordedBatch>* out) { mRecord = out; }
    const FrameStats& stats() const { return mStats; }

private:
    void drawNode(Node& n, const Affine& parent, float parentAlpha, std::size_t depth);
    void drawShape(const Node& n, const Shape& s, const Affine& t, float alpha);
    void drawSprite(const Node& n, const Sprite& s, const Affine& t, float alpha);
    void drawLabel(const Node& n, const Label& l, const Affine& t, float alpha);
    void emit(SDL_Texture* texture, const Mesh& mesh, const Affine& t, float alpha, Vec2 snap = {});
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

    SDL_Rect mClip{0, 0, 0, 0};        // wanted for what is drawn next
    SDL_Rect mAppliedClip{0, 0, 0, 0}; // set on the renderer
    SDL_Texture* mBatchTexture = nullptr;
    std::vector<SDL_Vertex> mVertices;
    std::vector<int> mIndices;
    Mesh mMesh;
    std::deque<std::vector<Node*>> mChildLists; // one per depth; a deque keeps them in place
};

} // namespace mindi
