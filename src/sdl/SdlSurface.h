// Owning pointer for SDL surfaces.
#pragma once

#include <SDL.h>

#include <memory>

namespace mindi {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

} // namespace mindi
