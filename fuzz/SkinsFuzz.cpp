// The skin list as packaged in config/: read through the real loader from an asset folder
// that holds the fuzzed list in front of the title's own assets, so the list can name the
// packaged records by path as well as carry records of its own.
#include "FuzzSupport.h"

#include "config/GameSkins.h"
#include "engine/AppContext.h"
#include "engine/Log.h"

using namespace mindi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::Scratch scratch;
    Log::setEnabled(false);
    scratch.write("config/GameSkins.json", fuzz::asText(data, size));
    AppOptions options = AppOptions::manual();
    options.assetRoots = {scratch.dir(), MINDI_FUZZ_ASSETS};
    AppContext ctx(options);
    ContextScope scope(ctx);
    GameSkins* skins = GameSkinData::gameSkin();
    FUZZ_CHECK(skins != nullptr);
    (void)skins->currentSkinIndex();
    (void)skins->currentGameData().gameTitle();
    (void)skins->currentUIData().buttonStyles.size();
    return 0;
}
