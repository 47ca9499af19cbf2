// Scheduler and node-tree throughput.
#include "engine/AppContext.h"
#include "engine/Drawables.h"
#include "engine/Input.h"
#include "engine/Scheduler.h"

#include <benchmark/benchmark.h>

using namespace mindi;

namespace {

// The counter is held by reference across both waits, so it must stay alive until the routine has
// finished.
Routine shortRoutine(int& counter)
{
    co_await wait(0.1);
    co_await wait(0.2);
    ++counter;
}

// Timed routines started and run to completion, 1000 at a time.
void BM_RoutinesStartedAndCompleted(benchmark::State& state)
{
    Scheduler s;
    int owner = 0, done = 0;
    double t = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            s.start(&owner, shortRoutine(done));
        // The two advances match the routine's two waits: the first brings the batch to the end of
        // the 0.1 wait, the second to the end of the 0.2 wait, so batches do not pile up.
        t += 0.1;
        s.advanceTo(t);
        t += 0.2;
        s.advanceTo(t);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    benchmark::DoNotOptimize(done);
}
BENCHMARK(BM_RoutinesStartedAndCompleted);

// Times callbacks with mixed due times, where the routine benchmark has a thousand falling due
// together.
void BM_DelayedCalls(benchmark::State& state)
{
    Scheduler s;
    int owner = 0, hits = 0;
    double t = 0;
    for (auto _ : state) {
        // The delays run from 0.001 to 0.050, twenty calls on each: i = 49 gives 0.050 and i = 50
        // is back at 0.001. The advance of 0.06 below goes past the longest, so each batch is
        // finished before the next is queued.
        for (int i = 0; i < 1000; ++i)
            s.after(&owner, 0.001 * (i % 50 + 1), [&hits] { ++hits; });
        t += 0.06;
        s.advanceTo(t);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_DelayedCalls);

// Changes the node's rotation on every update, by 1.5 for a step of 1/60, so the tree is never at
// rest between frames.
struct Spinner : Component {
    void update(double dt) override { node().setRotation(node().rotation() + static_cast<float>(dt) * 90); }
};

// One frame of a 500-node tree: component updates, tweens, then the drawing walk with
// culling against the canvas (what the renderer does before it submits anything).
void BM_Frame500Nodes(benchmark::State& state)
{
    AppContext ctx(AppOptions::manual());
    Node& root = ctx.world().addChild("scene");
    // Fifty groups of one shape and nine sprites make the 500 nodes. They stand ten to a row:
    // group 13 is at (480, 180). Columns 8 and 9 start at 1280 and 1440 and the last row at 720,
    // at or past the canvas edge, so culling has something to reject.
    for (int i = 0; i < 50; ++i) {
        std::string groupName = "g";
        groupName += std::to_string(i);
        Node& group = root.addChild(groupName);
        group.setPosition({static_cast<float>((i % 10) * 160), static_cast<float>((i / 10) * 180)});
        group.setSize({150, 170});
        group.add<Shape>(ShapeKind::RoundedRect, Color::rgb(15, 92, 58), 12.0f);
        for (int j = 0; j < 9; ++j) {
            std::string leafName = "n";
            leafName += std::to_string(j);
            Node& leaf = group.addChild(leafName);
            leaf.setPosition({static_cast<float>(j * 12), static_cast<float>(j * 10)});
            leaf.setSize({60, 84});
            leaf.add<Sprite>("svg/cards/back.svg");
            if (j % 3 == 0)
                leaf.add<Spinner>();
            // The duration is far longer than a run, about 60 million frames of 1/60, so the fifty
            // tweens stay active throughout.
            if (j == 4)
                ctx.tweens().move(leaf, {100, 100}, 1.0e6);
        }
    }
    const Rect canvas{0, 0, 1280, 720};
    std::vector<Node*> kids;
    std::size_t visible = 0;
    // A lambda cannot name itself, so it receives itself as self. An inactive node ends the walk
    // for its whole subtree, while a node that is merely off the canvas still has its children
    // visited.
    auto walk = [&](auto&& self, Node& n, const Affine& parent) -> void {
        if (!n.activeSelf())
            return;
        Affine t = parent * n.localTransform();
        Rect r = n.localRect();
        Vec2 a = t.apply({r.x, r.y}), b = t.apply({r.x + r.w, r.y + r.h});
        Rect bounds{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
        if (bounds.intersects(canvas) && (n.get<Sprite>() || n.get<Shape>()))
            ++visible;
        sortedChildren(n, kids);
        // kids is one buffer shared by all levels and is refilled by each nested call, so the loop
        // has to run over its own copy.
        auto copy = kids;
        for (Node* c : copy)
            self(self, *c, t);
    };
    for (auto _ : state) {
        ctx.manualClock()->advance(1.0 / 60);
        ctx.frame();
        visible = 0;
        walk(walk, ctx.world(), Affine{});
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = static_cast<double>(visible);
    // Counts the groups and their leaves; the world and scene nodes above them are left out.
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_Frame500Nodes);

} // namespace

BENCHMARK_MAIN();
