// `mindi --bench-frames N`: plays N frames of a full table with tricks running and reports
// the frame's CPU time split into the game's own work and SDL's rasterisation, then replays
// the very same draw calls with nothing but SDL, and finally measures frames in which nothing
// changes. Figures go to stdout.
#pragma once

namespace mindi {

class AppContext;
class SdlWindow;

int runFrameBench(AppContext& ctx, SdlWindow& window, int frames);

} // namespace mindi
