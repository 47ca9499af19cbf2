/*
 * Plays the requested games on the rules core or at the full table and turns each game into a JSON
 * object for the sink. runCore holds the loop itself, with one generator and one log serving all
 * its games, while runScene leaves the loop to TableSimulation and converts the records it is
 * called back with. The two gameJson overloads have to keep the same keys: the core's log counts
 * seats from 0 and gets 1 added, the table's record already holds player ids.
 */
#include "SimRun.h"

#include "cards/CardValue.h"

#include <random>

namespace mindi::sim {

namespace {

nlohmann::json suitJson(CardSymbols s)
{
    // Goes out as JSON null, which readers can tell from a suit's letter.
    if (s == CardSymbols::None)
        return nullptr;
    return std::string(1, suitInitial(s));
}

std::string nameOf(rules::CardId c) { return cardName(rules::valueOf(c)); }

// The offline table's time for a game, from its waits: the pick phase and the deal, each
// computer turn's 1.2 s (plus 1.25 s when it asks for the hidden card, 6.2 s for a hider's
// first card), the person's turn running out at 20 s and played 0.2 s later (the hider's
// first card 2 s after it hides), 0.5 s after each card, 0.9 s to resolve a trick, and the
// wait before the result by the way the game ended.
double tableTime(const rules::GameLog& g, int personSeat)
{
    constexpr double TURN_SECONDS = 20;
    // The waits before the first turn come to about 7.15 s, 3.25 s of it from the 13 steps of 0.25
    // s. The float 0.1f widened to double is slightly more than 0.1, so writing 0.1 instead would
    // change the last digits of the sum.
    double t = 0.1 + 0.5 + 2.5 + static_cast<double>(0.1f) + 13 * 0.25 + 0.5 + 0.2;
    bool first = true;
    // An ordinary trick takes 20.2 s for the person, 3 * 1.2 s for the computers, 4 * 0.5 s after
    // the cards and 0.9 s to resolve: 26.7 s.
    for (int k = 0; k < g.trickCount; ++k) {
        const rules::TrickLog& tr = g.tricks[static_cast<std::size_t>(k)];
        for (int i = 0; i < 4; ++i) {
            const int seat = tr.seats[static_cast<std::size_t>(i)];
            // True for one card at most, the first of a hide game: 22 s if the person leads, 6.2 s
            // if a computer does.
            const bool hiding = first && g.mode == rules::GameMode::Hide;
            if (seat == personSeat)
                t += hiding ? TURN_SECONDS + 2.0 : TURN_SECONDS + 0.2;
            else if (hiding)
                t += 0.2 + 6.0;
            else
                t += 1.2 + (k == g.revealTrick && seat == g.revealSeat ? 1.25 : 0);
            t += 0.5;
            first = false;
        }
        t += 0.6 + 0.3;
    }
    switch (g.outcome.end) {
    case rules::GameEnd::AfterThirteen: t += 2.2; break;
    case rules::GameEnd::MindiCot: t += 2.0 + 2.5; break;
    case rules::GameEnd::ByMindis:
    case rules::GameEnd::ByTricks: t += 0.1 + 2.5; break;
    case rules::GameEnd::None: break;
    }
    return t;
}

} // namespace

Result<Stats> runCore(const Options& o, const GameSink& onGame)
{
    rules::SimTable table;
    table.rules.mode = o.mode == HIDE ? rules::GameMode::Hide : rules::GameMode::Cut;
    // gameJson passes a literal 0 to tableTime for this seat; changing it here alone would make
    // the games' gameTime disagree with tableSeconds.
    table.rules.personSeat = 0;
    table.tableType = rules::OFFLINE_TABLE;
    rules::Mt19937 rng(o.seed); // draws as std::mt19937 does
    Stats s;
    rules::GameLog log;
    for (int g = 0; g < o.games; ++g) {
        rules::GameResult r = rules::playComputerGame(rng, table, &log);
        // The log is reused by the next game, so its time and its JSON are taken before the loop
        // goes round.
        s.tableSeconds += tableTime(log, table.rules.personSeat);
        if (onGame)
            onGame(gameJson(g, o.seed, log));
        s.add(r.outcome.winningTeam, r.scores, r.outcome.end);
    }
    return s;
}

Result<Stats> runScene(const Options& o, const GameSink& onGame)
{
    SimOptions so;
    so.games = o.games;
    so.seed = o.seed;
    so.gameMode = o.mode;
    so.frameStep = o.frameStep;
    TableSimulation sim(so);
    return sim.run([&](int index, const GameRecord& r) {
        if (onGame)
            onGame(gameJson(index, o.seed, r));
    });
}

nlohmann::json gameJson(int index, std::uint32_t seed, const rules::GameLog& g)
{
    const bool hide = g.mode == rules::GameMode::Hide;
    nlohmann::json j;
    j["game"] = index + 1;
    j["seed"] = seed;
    j["mode"] = hide ? "hide" : "cut";
    auto order = nlohmann::json::array();
    for (rules::CardId c : g.dealt)
        order.push_back(nameOf(c));
    j["dealingOrder"] = order;
    auto picks = nlohmann::json::array();
    // The first cards of the dealing order double as the pick cards, one per seat: dealt[2]
    // belongs to seat 2 and goes out as player 3's.
    for (int s = 0; s < rules::NUM_SEATS; ++s)
        picks.push_back({{"playerId", s + 1}, {"card", nameOf(g.dealt[static_cast<std::size_t>(s)])}});
    j["pickCards"] = picks;
    j["firstPlayer"] = g.firstSeat + 1;
    // The key is left out of cut games; a hide game without a hidden card has it with an empty
    // name.
    if (hide)
        j["hiddenCard"] = {{"playerId", g.hider + 1},
                           {"card", g.hiddenCard == rules::NO_CARD_ID ? "" : nameOf(g.hiddenCard)}};
    auto tricks = nlohmann::json::array();
    // Goes by trickCount rather than the array's size, since a game can end before all its tricks
    // are played.
    for (int t = 0; t < g.trickCount; ++t) {
        const rules::TrickLog& tr = g.tricks[static_cast<std::size_t>(t)];
        auto plays = nlohmann::json::array();
        for (std::size_t i = 0; i < 4; ++i)
            plays.push_back({{"playerId", tr.seats[i] + 1}, {"card", nameOf(tr.cards[i])}});
        tricks.push_back(
            {{"plays", plays}, {"trump", suitJson(tr.trumpAfter)}, {"winner", tr.winner + 1}, {"mindis", tr.mindis}});
    }
    j["tricks"] = tricks;
    j["team1"] = {{"tricks", g.scores.tricks[0]}, {"mindis", g.scores.mindis[0]}};
    j["team2"] = {{"tricks", g.scores.tricks[1]}, {"mindis", g.scores.mindis[1]}};
    j["winningTeam"] = g.outcome.winningTeam;
    j["end"] = rules::gameEndName(g.outcome.end);
    j["gameTime"] = tableTime(g, 0);
    return j;
}

nlohmann::json gameJson(int index, std::uint32_t seed, const GameRecord& r)
{
    nlohmann::json j;
    j["game"] = index + 1;
    j["seed"] = seed;
    j["mode"] = r.gameMode == HIDE ? "hide" : "cut";
    j["dealingOrder"] = r.dealingOrder;
    auto picks = nlohmann::json::array();
    // Cards and player ids are parallel lists, so pickPlayerIds must be at least as long as
    // pickCards.
    for (std::size_t i = 0; i < r.pickCards.size(); ++i)
        picks.push_back({{"playerId", r.pickPlayerIds[i]}, {"card", r.pickCards[i]}});
    j["pickCards"] = picks;
    j["firstPlayer"] = r.firstPlayerId;
    if (r.gameMode == HIDE)
        j["hiddenCard"] = {{"playerId", r.hiderId}, {"card", r.hiddenCard}};
    auto tricks = nlohmann::json::array();
    for (const TrickRecord& t : r.tricks) {
        auto plays = nlohmann::json::array();
        for (const auto& [id, card] : t.plays)
            plays.push_back({{"playerId", id}, {"card", card}});
        tricks.push_back(
            {{"plays", plays}, {"trump", suitJson(t.trumpAfter)}, {"winner", t.winnerId}, {"mindis", t.mindiCount}});
    }
    j["tricks"] = tricks;
    j["team1"] = {{"tricks", r.scores.tricks[0]}, {"mindis", r.scores.mindis[0]}};
    j["team2"] = {{"tricks", r.scores.tricks[1]}, {"mindis", r.scores.mindis[1]}};
    j["winningTeam"] = r.winningTeam;
    j["end"] = gameEndName(r.end);
    j["gameTime"] = r.gameTime();
    return j;
}

} // namespace mindi::sim
