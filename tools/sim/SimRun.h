// The two ways mindi-sim plays: on the rules core alone (a plain loop of the core and the
// computer players' choices), or at the full table (scene, director, tweens on the manual
// clock). Both draw from one generator seeded with the seed, in the same order, so a seed
// plays the same games either way; the per-game JSON lines differ only in gameTime.
#pragma once

#include "SimOptions.h"
#include "engine/Result.h"
#include "rules/Game.h"
#include "table/GameRecord.h"
#include "table/TableSimulation.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>

namespace mindi::sim {

using Stats = SimStats;

// Called with each game's JSON line, in order.
using GameSink = std::function<void(const nlohmann::json& game)>;

Result<Stats> runCore(const Options& o, const GameSink& onGame = {});
Result<Stats> runScene(const Options& o, const GameSink& onGame = {});
inline Result<Stats> run(const Options& o, const GameSink& onGame = {})
{
    return o.scene ? runScene(o, onGame) : runCore(o, onGame);
}

// One game's line. On the core, gameTime is what the offline table takes for the game by
// its waits (the person's seat played when its 20-second turn runs out).
nlohmann::json gameJson(int index, std::uint32_t seed, const rules::GameLog& g);
nlohmann::json gameJson(int index, std::uint32_t seed, const GameRecord& r);

} // namespace mindi::sim
