// The online table between and around games: the next game of a random table, private
// tables with their room code, the rematch, people leaving and the master changing, and the
// local person's absences with the snapshot that brings a returning client up to date.
#include "table/GamePlayManager.h"

#include "config/Game.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"
#include "protocol/TableEvents.h"
#include "protocol/TableTransport.h"
#include "table/TableHud.h"
#include "table/Timer.h"

#include <algorithm>

namespace mindi {

void GamePlayManager::listenToRoomRest() {}

void GamePlayManager::createMultiplayerGame()
{
    Game::Log("Called createNewGame");
    resetTable();
    updateScores();
    mMultiPlayerRematch = true;
    if (mCreatingNewGame)
        return;
    mCreatingNewGame = true;
    Game::Log("calling create deck from createMultiplayer Game");
    if (mCardsDeck)
        mCardsDeck->createDeck();
    if (TableTransport* net = network())
        net->startNextOnlineGame();
}

void GamePlayManager::createPrivateGame()
{
    resetTable();
    updateScores();
    if (mCreatingNewGame)
        return;
    mCreatingNewGame = true;
    if (mCardsDeck)
        mCardsDeck->createDeck();
    if (TableTransport* net = network())
        net->startNextPrivateGame();
}

} // namespace mindi
