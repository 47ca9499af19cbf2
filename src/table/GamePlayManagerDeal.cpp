// Teams, the pick phase that decides the first player, the thirteen-round deal and its card
// flights, the hidden card of hide mode with its reveal, and the trump sign.
#include "table/GamePlayManager.h"

#include "account/PlayerProfile.h"
#include "cards/CardTemplate.h"
#include "config/Game.h"
#include "engine/AppContext.h"
#include "engine/Drawables.h"
#include "framework/DialogBox.h"
#include "protocol/TableTransport.h"
#include "rules/Cards.h"
#include "rules/Computer.h"
#include "table/TableHud.h"

#include <algorithm>

namespace mindi {

namespace {
void setShown(Node* n, bool on)
{
    if (n)
        n->setActive(on);
}
} // namespace

void GamePlayManager::makeTeams()
{
    for (std::size_t i = 0; i < mPlayers.size(); ++i)
        mPlayers[i]->mTeamId = i % 2 == 0 ? 1 : 2;
    std::vector<int> team1;
    for (auto& p : mPlayers)
        if (p->mTeamId == 1)
            team1.push_back(p->mID);
    if (kind().roomIsAuthority)
        if (TableTransport* net = network())
            net->forgetDepartureReasons();
    bool rematch = cfg().mTableType == Constants::PRIVATE_TABLE ? mRematch : mMultiPlayerRematch;
    sendTableMessage(msg::setTeamInfoRPC{1, team1, cfg().mGameMode, rematch});
}

void GamePlayManager::dealCards()
{
    // No game is dealt for a table being left, nor while a snapshot is awaited (it brings the
    // hands; when it does not, the deal goes on after it).
    if (cfg().mQuitting)
        return;
    if (mRequesting) {
        mDealSkipped = true;
        return;
    }
    if (kind().roomIsAuthority && !mFirstTurn && mPickStarted) {
        // The room deals while the pick here has not named the first player yet (a client
        // catching up gets both at once): the deal follows the pick. A pick that an absence
        // cut short is read from the deck order instead.
        if (mPicking) {
            mDealAfterPick = true;
            return;
        }
        mFirstTurn = mTurn = firstPlayerFromDeck();
        if (!mFirstTurn)
            return;
        // The pick cards are the deck's first four, whether or not they reached the table.
        for (std::size_t i = 0; i < 4; ++i) {
            mRecord.pickPlayerIds[i] = mPlayers[i]->mID;
            mRecord.pickCards[i] = mRecord.dealingOrder[i];
        }
        mRecord.firstPlayerId = mFirstTurn->mID;
        if (mCardsDeck && mCardsDeck->mDeckTopPtr < 4)
            mCardsDeck->mDeckTopPtr = 4;
    }
    if (DialogBox::showingLoadingScreen())
        DialogBox::HideLoadingScreen();
    hideProgress();
    showAllPlayers(true);
    showBetPool();
    cfg().mDealing = true;
    mSharing = false;

    if (!mFirstTurn) {
        // First call of a game: the stake, the count, and the pick phase.
        mRecord.gameMode = cfg().mGameMode;
        mRecord.startedAt = sched().now();
        hideallPickCards();
        if (kind().roomIsAuthority) {
            mPickStarted = true;
            mPicking = true;
        }
        if (!TriggerPlayGameAchievements()) {
            // The coins cannot pay the stake: the game does not start.
            cfg().mDealing = false;
            showQuitDialog(Game::GetLocTxt(LKeys::NOTENOUGHCOINS), Game::GetLocTxt(LKeys::NOENOUGHCOINSMSG));
            return;
        }
        dealACardToAllPlayers();
        return;
    }

    mDistributionDelay = kind().distributionDelay;
    setGameState(GameState::GameOn);
    if (!mRequesting)
        mDealRoutine = dealPlayerCards();
    mMultiPlayerRematch = false;
}

RoutineHandle GamePlayManager::dealACardToAllPlayers() { return run(dealACardToAllPlayersRoutine()); }

Routine GamePlayManager::dealACardToAllPlayersRoutine()
{
    co_await wait(0.1);
    mFirstTurn = nullptr;
    mRematch = false;
    setShown(mScene.deckImage, true);
    updateScores();

    std::vector<Card*> picked;
    for (auto& p : mPlayers) {
        cfg().mDealing = true;
        if (Node* card = getUniqueCard(picked))
            dealToPlayer(p.get(), card, 0.15, true);
    }
    setShown(mScene.team1MindiPanel, false);
    setShown(mScene.team2MindiPanel, false);
    setShown(mScene.deckImage, false);
    setShown(mScene.deckNode, false);
    if (gameState() <= GameState::DealerDecided)
        decideWhoGetsTheFirstTurn(picked);
    if (mPicking) {
        mPicking = false;
        if (!mFirstTurn)
            mFirstTurn = mTurn = firstPlayerFromDeck();
        if (mDealAfterPick) {
            mDealAfterPick = false;
            dealCards();
        }
    }

    co_await wait(0.5);
    sendTableMessage(msg::onFirstTurnDecidedRPC{});
}

Player* GamePlayManager::firstPlayerFromDeck()
{
    if (mRecord.dealingOrder.size() != 56 || mPlayers.size() != 4)
        return nullptr;
    rules::DealtCards dealt{};
    for (std::size_t i = 0; i < dealt.size(); ++i) {
        auto v = parseCardName(mRecord.dealingOrder[i]);
        auto id = v.ok() ? rules::idOf(*v) : std::nullopt;
        if (!id)
            return nullptr;
        dealt[i] = *id;
    }
    if (!rules::Table::isValidDeal(dealt))
        return nullptr;
    const int seat = rules::Table::deal(dealt, rules::TableRules{}).firstSeat();
    return seat >= 0 && seat < 4 ? mPlayers[static_cast<std::size_t>(seat)].get() : nullptr;
}

Node* GamePlayManager::getUniqueCard(std::vector<Card*>& pickedCards)
{
    Node* card = createCard();
    if (card)
        pickedCards.push_back(card->get<Card>());
    return card;
}

void GamePlayManager::decideWhoGetsTheFirstTurn(const std::vector<Card*>& pickedCards)
{
    if (pickedCards.empty())
        return;
    std::vector<Card*> sorted = pickedCards;
    std::stable_sort(sorted.begin(), sorted.end(), sortPredicate(mRankSorter));
    const int face = sorted.front()->mFaceValue;
    Player* first = nullptr;
    for (auto& p : mPlayers) {
        const Card* pick = p->mPickCards.empty() ? nullptr : Player::getCardComponent(p->mPickCards.front());
        if (pick && pick->mFaceValue == face) {
            first = p.get();
            break;
        }
    }
    if (!first)
        return;
    mFirstTurn = mTurn = first;
    setGameState(GameState::DealerDecided);

    for (std::size_t i = 0; i < mPlayers.size() && i < 4; ++i) {
        mRecord.pickPlayerIds[i] = mPlayers[i]->mID;
        const Card* pick = mPlayers[i]->mPickCards.empty() ? nullptr
                                                           : Player::getCardComponent(mPlayers[i]->mPickCards.front());
        mRecord.pickCards[i] = pick ? pick->toString() : std::string();
    }
    mRecord.firstPlayerId = first->mID;

    if (DialogBox::mInst()) {
        std::string name = first->mPhotonPlayer ? first->mPhotonPlayer->nickName : first->mName;
        DialogBox::ShowToastMessage(name + " " + Game::GetLocTxt(LKeys::WILLTAKEFIRSTTURN), 3);
    }
}

RoutineHandle GamePlayManager::dealPlayerCards() { return run(dealPlayerCardsRoutine()); }

Routine GamePlayManager::dealPlayerCardsRoutine()
{
    co_await wait(mDistributionDelay);
    if (mRequesting)
        co_return;
    hideallPickCards();
    setShown(mScene.deckImage, true);
    setShown(mScene.deckNode, true);
    cfg().mDealing = true;
    if (kind().announcesDealing)
        setGameState(GameState::Dealing);

    for (int round = 0; round < NUM_OF_CARDS; ++round) {
        for (std::size_t i = 0; i < mPlayers.size(); ++i)
            dealCard(mPlayers[i].get(), nullptr, 0.12);
        co_await wait(0.25);
    }
    co_await wait(0.5);
    setShown(mScene.deckImage, false);
    setShown(mScene.deckNode, false);
    co_await wait(0.2);

    mCreatingNewGame = false;
    mRematchStarting = false;
    mPlacedAlready = false;
    cfg().mDealing = false;
    if (cfg().mQuitting)
        co_return; // left while it was set up: never played, never under way
    mGameUnderWay = true;
    mTurn = mFirstTurn;
    // From here on the rules core has the game: the hands as dealt, the first player.
    buildCore();
    for (auto& p : mPlayers) {
        // The hider of hide mode keeps its hand in the order dealt until it has hidden a card.
        if (isHideMode() && p.get() == mFirstTurn)
            continue;
        sort(*p);
        sortCardPositions(p.get());
    }

    if (kind().roomIsAuthority) {
        if (TableTransport* net = network())
            net->onDealFinished();
        co_return;
    }
    setPlayerTurn(mTurn);
}

Node* GamePlayManager::createCard()
{
    if (!mCardsDeck)
        return nullptr;
    Deck& deck = *mCardsDeck;
    Node* card = nullptr;
    if (deck.mDeckTopPtr >= 0 && static_cast<std::size_t>(deck.mDeckTopPtr) < deck.mDeck.size()) {
        const std::string& code = deck.mDeck[deck.mDeckTopPtr];
        std::optional<CardValue> value = cachedCardValue(code);
        if (value && (card = mView.takeFromPool(*value)) != nullptr) {
            // The pooled node already shows this card; it only takes the deck's place.
            if (mScene.deckNode)
                card->setParent(*mScene.deckNode);
            ++deck.mDeckTopPtr;
        }
    }
    if (!card)
        card = deck.getCard(mScene.deckNode);
    if (!card)
        return nullptr;
    card->setActive(true);
    card->setPosition({0, 0});
    card->setScale({0.9f, 0.9f});
    mCardsDeck->turnFaceDown(*card);
    return card;
}

void GamePlayManager::dealCard(Player* player, Node* cardGo, double delay)
{
    if (!cardGo)
        cardGo = createCard();
    if (!cardGo)
        return;
    if (player && player == localPlayer())
        dealToLocalPlayer(player, cardGo, delay);
    else
        dealToPlayer(player, cardGo, delay);
}

void GamePlayManager::dealToLocalPlayer(Player* player, Node* cardObj, double delay)
{
    if (!player || !cardObj || !player->mSeatPosition)
        return;
    Card* card = cardObj->get<Card>();
    TableView::reparentKeepWorld(*cardObj, *player->mSeatPosition);
    cardObj->setScale({1, 1});
    cardObj->setActive(true);
    if (card) {
        card->mIsPlayerCard = true;
        card->mPlayerId = player->mID;
        cardObj->setName(card->toString());
    }
    if (!cardObj->get<CardTapTarget>())
        cardObj->add<CardTapTarget>();
    const int k = static_cast<int>(player->mCards.size());
    player->addCard(cardObj);
    cardObj->setOrder(k);
    playSound(CARD_DEAL);
    mView.moveCard(*cardObj, {dealSlotX(k), LOCAL_HAND_Y_OFFSET}, delay).onComplete([card] {
        if (card)
            card->onDealAnimComplete();
    });
}

void GamePlayManager::dealToPlayer(Player* player, Node* cardObj, double duration)
{
    if (!cardObj)
        return;
    // Owned by the card, so a card taken off the table takes its pending flight with it.
    sched().after(cardObj, duration, [this, player, cardObj, duration] {
        // Played meanwhile (a revealed card whose play reached a client catching up first).
        if (std::find(mDiscardPile.begin(), mDiscardPile.end(), cardObj) != mDiscardPile.end())
            return;
        cardObj->setActive(true);
        Card* card = cardObj->get<Card>();
        if (card) {
            card->mIsPlayerCard = false;
            card->mPlayerId = player ? player->mID : 0;
            cardObj->setName(card->toString());
        }
        if (!player || !player->mSeatPosition)
            return;
        player->addCard(cardObj);
        Node* target = player->mSeatPosition;
        Vec2 to = cardObj->parent() ? TableView::positionIn(*target, *cardObj->parent()) : Vec2{};
        mView.moveCard(*cardObj, to, duration).onComplete([this, cardObj, target, card] {
            if (card)
                card->onOpponentAnimComplete();
            onOpponentCardDealComplete(cardObj, target);
        });
    });
}

void GamePlayManager::dealToPlayer(Player* player, Node* cardObj, double duration, bool showCard)
{
    if (!player || !cardObj)
        return;
    Card* card = cardObj->get<Card>();
    if (card) {
        card->mIsPlayerCard = false;
        card->mPlayerId = player->mID;
    }
    Node* target = showCard ? player->mPickPosition : player->mSeatPosition;
    if (!target)
        return;
    if (showCard) {
        player->mPickCards.push_back(cardObj);
        // Fly in the spot's layer, so the card stays in sight while the deck is hidden.
        if (Node* layer = target->parent()) {
            layer->setActive(true);
            TableView::reparentKeepWorld(*cardObj, *layer);
        }
    } else {
        player->addCard(cardObj);
    }
    setShown(mScene.yourBase, true);
    cardObj->setScale({0.75f, 0.75f});
    Vec2 to = cardObj->parent() ? TableView::positionIn(*target, *cardObj->parent()) : Vec2{};
    playSound(CARD_DEAL);
    mView.moveCard(*cardObj, to, duration).onComplete([this, cardObj, target, showCard, card] {
        if (showCard) {
            onOpponentCardThrow(cardObj, target);
        } else {
            if (card)
                card->onOpponentAnimComplete();
            onOpponentCardDealComplete(cardObj, target);
        }
    });
}

void GamePlayManager::onCardDealComplete(Node* go)
{
    if (!go || go->isDestroyed())
        return;
    setShown(mScene.yourBase, true);
    Player* local = localPlayer();
    if (local && local->mSeatPosition)
        TableView::reparentKeepWorld(*go, *local->mSeatPosition);
    // The first player of a hide-mode game receives its hand face down.
    bool faceDown = isHideMode() && local && local == mFirstTurn && !mTrumpSet;
    if (!faceDown)
        rotateCard(go);
}

void GamePlayManager::rotateCard(Node* go)
{
    Card* card = go ? go->get<Card>() : nullptr;
    if (!card)
        return;
    // One tween turns the card to 90 degrees in 0.2 s and back to 0 in 0.4 s. At the turn it
    // passes 90 degrees, whatever the frame rate, so the face shows.
    constexpr float TURN = 0.2f / 0.6f;
    tweens()
        .value(go, 0, 1, 0.6,
               [go, card](float p) {
                   if (p >= TURN && !card->mIsFaceUpdated) {
                       go->setRotationY(90);
                       card->onRotate();
                   }
                   go->setRotationY(p < TURN ? 90 * p / TURN : 90 * (1 - (p - TURN) / (1 - TURN)));
               })
        .ease(Ease::Linear)
        .onUpdate([card](float) { card->onRotate(); })
        .onComplete([card] { card->onFlipComplete(); });
}

void GamePlayManager::onRotationComplete(Node* go)
{
    // Ready to be flipped again.
    if (Card* card = go ? go->get<Card>() : nullptr)
        card->mIsFaceUpdated = false;
}

void GamePlayManager::onOpponentCardDealComplete(Node* go, Node* parent)
{
    if (!go || go->isDestroyed() || !parent)
        return;
    parent->setActive(true);
    Node* stack = parent->child("Stack");
    TableView::reparentKeepWorld(*go, stack ? *stack : *parent);
    go->setActive(false);
}

void GamePlayManager::onOpponentCardThrow(Node* go, Node* parent)
{
    if (!go || go->isDestroyed() || !parent)
        return;
    TableView::showInGroup(parent, true);
    TableView::reparentKeepWorld(*go, *parent);
    rotateCard(go);
    mPickCards.push_back(go);
}

void GamePlayManager::hideallPickCards()
{
    for (auto& p : mPlayers) {
        TableView::showInGroup(p->mPickPosition, false);
        p->mPickCards.clear();
    }
}

// --- hide mode -----------------------------------------------------------------------------

RoutineHandle GamePlayManager::hideCard(Player* player, Node* cardObj) { return run(hideCardRoutine(player, cardObj)); }

Routine GamePlayManager::hideCardRoutine(Player* player, Node* cardObj)
{
    showHideHint(false);
    if (!player || !cardObj)
        co_return;
    cardObj->setScale({0.35f, 0.35f});
    cardObj->setRotation(35);
    cardObj->setActive(true);
    Node* spot = player->mHiddenCardPosition;
    Node* anchor = player->mSeatPosition;
    if (spot && mScene.table) {
        TableView::reparentKeepWorld(*cardObj, *mScene.table);
        mView.moveCard(*cardObj, TableView::positionIn(*spot, *mScene.table), 0.4).onComplete([cardObj, anchor] {
            if (anchor)
                TableView::reparentKeepWorld(*cardObj, *anchor);
        });
    }
    // A hidden card a snapshot brought is already in the rules core.
    if (const Card* c = cardObj->get<Card>())
        if (auto id = rules::idOf(c->cardValue()); id && !(mCoreLive && mCore.hiddenCard() == *id))
            stepCore(rules::Action::hide(seatOf(player), *id));
    removeFromHand(*player, cardObj);
    player->mHiddenCard = cardObj;
    cardObj->setOrder(-1);
    bool turnUp = kind().allHandsFaceUp || player == localPlayer();
    if (turnUp && mCardsDeck)
        for (Node* c : player->mCards)
            mCardsDeck->turnFaceUp(*c);
    mCurrentMode = PLAY_MODE;
    if (const Card* card = cardObj->get<Card>()) {
        mRecord.hiderId = player->mID;
        mRecord.hiddenCard = card->toString();
    }
    co_await wait(0.41);
    if (player->mHiddenCard == cardObj)
        mView.startSpin(*cardObj);
}

RoutineHandle GamePlayManager::hideTrumpCard() { return run(hideTrumpCardRoutine()); }

Routine GamePlayManager::hideTrumpCardRoutine()
{
    Player* player = mTurn;
    if (!player || player->mCards.empty())
        co_return;
    // A blind choice, like the person's. The hand holds thirteen cards here; the draw is
    // bounded by the hand all the same.
    std::mt19937 gen = freshGenerator();
    int count = std::min(static_cast<int>(player->mCards.size()), NUM_OF_CARDS);
    Node* card = player->mCards[uniformInt(gen, 0, count)];
    if (mCardsDeck)
        mCardsDeck->turnFaceDown(*card);
    card->setRotation(20);
    card->setScale({0.3f, 0.3f});
    player->mHiddenCard = card;

    const Card* value = card->get<Card>();
    hideCard(player, card);
    // With every hand face up the hand is laid out again whoever hid.
    if (kind().allHandsFaceUp || player == localPlayer()) {
        sort();
        sortAndSwapCardPositions();
    }
    sendTableMessage(msg::hideCardRPC{player->mID, value ? value->toString() : std::string()});
    mCurrentMode = PLAY_MODE;
}

RoutineHandle GamePlayManager::requestForHiddenCard() { return run(requestForHiddenCardRoutine()); }

Routine GamePlayManager::requestForHiddenCardRoutine()
{
    co_await wait(0.3);
    Player* hider = nullptr;
    for (auto& p : mPlayers)
        if (p->mHiddenCard) {
            hider = p.get();
            break;
        }
    if (!hider)
        co_return;
    Node* cardObj = hider->mHiddenCard;
    // Revealed once: the card goes back into the hand and is no longer the hidden card.
    hider->mHiddenCard = nullptr;
    // Online the reveal reached the rules when it was asked for.
    if (!(mCoreLive && mCore.trumpSource() == rules::TrumpSource::Revealed))
        stepCore(rules::Action::reveal(seatOf(mTurn)));
    Card* card = cardObj->get<Card>();
    if (mCardsDeck)
        mCardsDeck->turnFaceUp(*cardObj);
    mView.stopSpin(*cardObj);
    tweens().rotate(*cardObj, 0, 0.1);
    if (card)
        setTrumpSuite(*card);
    mTrumpSet = true;

    cardObj->setScale({0.7f, 0.7f});
    if (mScene.deckImage && mScene.deckImage->parent()) {
        TableView::reparentKeepWorld(*cardObj, *mScene.deckImage->parent());
        mView.moveCard(*cardObj, mScene.deckImage->position(), 0.45);
    }
    mRevealing = cardObj;
    co_await wait(0.45);
    // Online its play may have come first (a client catching up): it is on the table already.
    if (std::find(mDiscardPile.begin(), mDiscardPile.end(), cardObj) == mDiscardPile.end())
        dealCard(hider, cardObj, 0.12);
    showTrumpSetAnimation(0.2, false);

    Player* local = localPlayer();
    Player* current = mTurn;
    if (kind().roomIsAuthority) {
        if (hider == local) {
            co_await wait(0.8);
            sort();
            sortAndSwapCardPositions();
        }
        if (current && current == local) {
            co_await wait(0.6);
            selectEligibleCards(local);
        }
        co_return;
    }
    if (current && current == local) {
        co_await wait(0.6);
        sort();
        sortAndSwapCardPositions();
        selectEligibleCards(local);
    }
    if (hider == local) {
        co_await wait(0.6);
        sort();
        sortAndSwapCardPositions();
    }
}

// --- trump ---------------------------------------------------------------------------------

void GamePlayManager::setTrumpSuite(const Card& chosenCard)
{
    mindi.setTrumpSuite(chosenCard.mSymbol);
    mHukumSuite = chosenCard.mSymbol;
}

Node* GamePlayManager::pickTrumpCard()
{
    // Only while the trump is unknown: a known trump is never chosen again.
    if (!mTurn || mHukumSuite != CardSymbols::None)
        return nullptr;
    auto hand = handOf(*mTurn);
    return handCardAt(rules::computer::cuttingCard(hand));
}

RoutineHandle GamePlayManager::showTrumpSetAnimation(double delay, bool /*decideWinner*/)
{
    std::string picture = mCardsDeck ? mCardsDeck->suitPicture(mHukumSuite) : std::string();
    return run(mView.trumpSign(std::move(picture), cardInkColor(mHukumSuite), mTrumpStart, delay,
                               [this] { playSound(TRUMP_SET_SOUND); }));
}

} // namespace mindi
