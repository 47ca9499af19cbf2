/*
 * Requests a ranking from the backend, keeps it as a vector of records and shows those records in
 * recycled rows. Choosing a tab runs showBoard, which presents a list it already holds or sends a
 * request. The reply passes through OnBoardReceived and, when the player is not in it,
 * OnAroundReceived, and both end in present for the board on show. Rows point straight into the
 * panel's vectors, so a row must let go of its record before the vector is cleared or grows.
 */
#include "ui/intro/UILeaderboardPanel.h"

#include "account/PlayFabManager.h"
#include "account/PlayerProfile.h"
#include "config/Game.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"
#include "framework/UIButton.h"
#include "framework/UIWindow.h"
#include "net/PhotonManager.h"
#include "ui/RecyclingListView.h"
#include "ui/intro/PlayerPicture.h"

namespace mindi {

// --- a row -----------------------------------------------------------------------------------

bool UILeaderboardItem::isOwnRow() const
{
    // Without the empty check, a record that has no ID would pass for the player's own while
    // playFabID() is still empty too.
    return item && !item->playfabID.empty() && item->playfabID == PlayerProfile::playFabID();
}

// Keeps the address of the record, not a copy, and puts off the drawing by FILL_DELAY. A row bound
// again within that time drops the earlier timer, so fast scrolling fills it once, for the last
// record it was given.
void UILeaderboardItem::UpdateContent(LeaderboardItem& record)
{
    auto& scheduler = context().scheduler();
    scheduler.cancel(mFill);
    item = &record;
    mFill = scheduler.after(this, FILL_DELAY, [this] { fill(); });
}

void UILeaderboardItem::fill()
{
    // The timer has fired, so its ID is forgotten; a later cancel must not act on a spent one.
    mFill = 0;
    if (!item)
        return;
    // The made-up name is written into the record, not just the label, so the same player keeps it
    // when another row shows the record later.
    if (item->name.empty())
        item->name = playerPicture::placeholderName(playerPicture::rowRandom());
    const bool own = isOwnRow();
    if (nameLabel) {
        nameLabel->setText(own ? Game::GetLocTxt(LKeys::YOU) : item->name);
        nameLabel->setFontSize(own ? OWN_FONT_SIZE : FONT_SIZE);
    }
    if (underline)
        underline->setActive(own);
    if (ownHighlight)
        ownHighlight->setActive(own);
    if (standingLabel)
        standingLabel->setText(std::to_string(item->position));
    if (scoreLabel)
        scoreLabel->setText(std::to_string(item->score));
    // The loader covers the wait for a picture; showPicture turns it off again.
    if (item->profileSprite.empty() && loader)
        loader->setActive(true);
    showFriendOffer();
    if (node().activeInHierarchy())
        showPicture();
}

// Draws the button from what the chat layer reports at this moment. It runs on each fill and again
// after a request is sent, so the row keeps no state of its own about the offer.
void UILeaderboardItem::showFriendOffer()
{
    if (!addFriendButton)
        return;
    PhotonManager* net = PhotonManager::instance();
    const auto offer = net && item ? net->friendOfferFor(item->playfabID) : PhotonManager::FriendOffer::None;
    // Friends already, the player's own row, or no chat to carry it: nothing to offer.
    const bool shown = offer == PhotonManager::FriendOffer::Offer || offer == PhotonManager::FriendOffer::Sent;
    addFriendButton->node().setActive(shown);
    if (!shown)
        return;
    const bool sent = offer == PhotonManager::FriendOffer::Sent;
    if (addFriendIcon)
        addFriendIcon->setImage(sent ? "svg/ui/tick.svg" : "svg/ui/friends.svg");
    if (Node* plus = addFriendButton->node().child("Plus"))
        plus->setActive(!sent);
    addFriendButton->ChangeButtonState(sent ? UIButton::ButtonState::Disabled : UIButton::ButtonState::Enabled);
}

// Asks for the offer again before sending, since it may have changed after the row was drawn. A
// second tap finds Sent instead of Offer and does nothing.
void UILeaderboardItem::AddFriend()
{
    PhotonManager* net = PhotonManager::instance();
    if (!item || !net || net->friendOfferFor(item->playfabID) != PhotonManager::FriendOffer::Offer)
        return;
    net->AddFriend(item->playfabID, item->name);
    showFriendOffer();
}

// Uses item unchecked, so it may run only after a null check, as fill does. The chosen image is
// stored in the record: rowRandom takes part in the choice, and choosing anew on each bind could
// change a player's picture.
void UILeaderboardItem::showPicture()
{
    if (item->profileSprite.empty())
        item->profileSprite = playerPicture::imageFor(item->pictureURL, item->playfabID, playerPicture::rowRandom());
    if (profilePic && !item->profileSprite.empty())
        profilePic->setImage(item->profileSprite);
    if (loader)
        loader->setActive(false);
}

// Dropping the pointer here is what lets the panel clear its vectors: a late timer or a tap on a
// disabled row then finds no record instead of a freed one. The row stays without a record until
// UpdateContent runs again.
void UILeaderboardItem::onDisable()
{
    context().scheduler().cancel(mFill);
    mFill = 0;
    item = nullptr;
}

// The pending callback captures this, so it must not outlive the row.
void UILeaderboardItem::onDestroy() { context().scheduler().cancel(mFill); }

// --- the panel -------------------------------------------------------------------------------

const char* UILeaderboardPanel::statisticOf(Board board)
{
    return board == Board::Global ? Game::HIGHSCORELEADERBOARD : Game::WEEKLYLEADERBOARD;
}

std::vector<LeaderboardItem>& UILeaderboardPanel::listOf(Board board)
{
    return board == Board::Global ? globalLeaderboard : weeklyLeaderboard;
}

RecyclingListView* UILeaderboardPanel::viewOf(Board board)
{
    return board == Board::Global ? globalLeaderboardScrollView : weeklyLeaderboardScrollView;
}

// Runs its body once, however often the window opens. The callback looks the list up by board when
// it is called, so it sees the current contents after a refill.
void UILeaderboardPanel::bindViews()
{
    if (mBound)
        return;
    mBound = true;
    for (Board board : {Board::Global, Board::Weekly}) {
        RecyclingListView* view = viewOf(board);
        if (!view)
            continue;
        view->bindRow = [this, view, board](int slot, int index) {
            std::vector<LeaderboardItem>& list = listOf(board);
            Node* row = view->row(slot);
            // The view's count and the list can differ for a moment, for instance after the list
            // was cleared, so the index is checked against the list itself.
            if (!row || index < 0 || index >= static_cast<int>(list.size()))
                return;
            if (auto* r = row->get<UILeaderboardItem>())
                r->UpdateContent(list[static_cast<std::size_t>(index)]);
        };
    }
}

// onDisable emptied the lists but left the views' counts alone, so these go to zero before
// anything is shown. Each opening starts on the global board.
void UILeaderboardPanel::onEnable()
{
    bindViews();
    for (Board board : {Board::Global, Board::Weekly})
        if (RecyclingListView* view = viewOf(board))
            view->setItemCount(0);
    ShowGlobalLeaderboard();
}

void UILeaderboardPanel::onDisable()
{
    // Every opening fetches the boards again. (The rows let go of their records as they are
    // disabled with the window; the views may already be gone when the scene is torn down.)
    globalLeaderboard.clear();
    weeklyLeaderboard.clear();
}

void UILeaderboardPanel::ShowGlobalLeaderboard() { showBoard(Board::Global); }

void UILeaderboardPanel::ShowWeeklyLeaderboard() { showBoard(Board::Weekly); }

void UILeaderboardPanel::markTab(Board board)
{
    if (globalLeaderboardArrow)
        globalLeaderboardArrow->setActive(board == Board::Global);
    if (weeklyLeaderboardArrow)
        weeklyLeaderboardArrow->setActive(board == Board::Weekly);
    // The tab that is showing reads as pressed in; the other invites a tap.
    if (globalTab)
        globalTab->node().setAlpha(board == Board::Global ? 1.0f : 0.72f);
    if (weeklyTab)
        weeklyTab->node().setAlpha(board == Board::Weekly ? 1.0f : 0.72f);
}

void UILeaderboardPanel::showBoard(Board board)
{
    // Leaves before mShown changes, so without a connection the board on show and its marked tab
    // stay as they were.
    if (!Game::isConnectedToInternet()) {
        DialogBox::Show(Game::GetLocTxt(LKeys::NONET), Game::GetLocTxt(LKeys::CHECKCONNECTION),
                        Game::GetLocTxt(LKeys::OK), {});
        return;
    }
    // Set before the request goes out, because the reply compares its own board with mShown to
    // decide whether to present.
    mShown = board;
    const Board other = board == Board::Global ? Board::Weekly : Board::Global;
    if (RecyclingListView* view = viewOf(other))
        view->node().setActive(false);
    // An empty list means not fetched yet. Going Global, Weekly, Global with both replies in sends
    // two requests; the third step presents the list already held.
    if (!listOf(board).empty()) {
        present(board);
    } else {
        if (RecyclingListView* view = viewOf(board))
            view->node().setActive(false);
        DialogBox::ShowLoadingScreen(Game::GetLocTxt(LKeys::FETCHINGLEADERBOARD), true, [this] {
            if (leaderboardWindow)
                leaderboardWindow->CloseWindow(false);
        });
        ++mRequests[static_cast<int>(board)];
        if (PlayFabManager* backend = PlayFabManager::instance()) {
            // The callback holds a weak pointer on purpose: a shared one would itself keep the
            // flag alive, and the check for a destroyed panel would never succeed.
            std::weak_ptr<bool> alive = mAlive;
            backend->GetTopPlayersLeaderboard(
                statisticOf(board), TOP_COUNT,
                [this, alive, board](bool ok, const std::vector<PlayerLeaderboardEntry>& entries) {
                    if (!alive.expired())
                        OnBoardReceived(board, ok, entries);
                });
        }
    }
    markTab(board);
}

void UILeaderboardPanel::OnBoardReceived(Board board, bool success, const std::vector<PlayerLeaderboardEntry>& entries)
{
    // A reply for a window closed meanwhile finds nothing to fill.
    if (!node().activeInHierarchy())
        return;
    // The stored list is left untouched here; while it is still empty, choosing the tab again
    // sends a new request.
    if (!success || entries.empty()) {
        for (Board b : {Board::Global, Board::Weekly})
            if (RecyclingListView* view = viewOf(b))
                view->node().setActive(false);
        DialogBox::Show(Game::GetLocTxt(LKeys::ALERT), Game::GetLocTxt(LKeys::GETLEADERBOARDFAILED),
                        Game::GetLocTxt(LKeys::OK), {});
        return;
    }
    std::vector<LeaderboardItem>& list = listOf(board);
    list.clear();
    bool ownShown = false;
    for (const PlayerLeaderboardEntry& e : entries) {
        // The backend counts positions from 0 and the rows show ranks from 1, so position 0
        // becomes rank 1.
        list.emplace_back(e.DisplayName, e.PlayFabId, e.AvatarUrl, e.Position + 1, e.StatValue);
        ownShown = ownShown || (!e.PlayFabId.empty() && e.PlayFabId == PlayerProfile::playFabID());
    }
    DialogBox::HideLoadingScreen();
    // A player below the top rows still finds their own place: the rows around it follow.
    PlayFabManager* backend = PlayFabManager::instance();
    if (!ownShown && backend && !PlayerProfile::playFabID().empty()) {
        std::weak_ptr<bool> alive = mAlive;
        backend->GetLeaderboardAroundCurrentUser(
            statisticOf(board), AROUND_COUNT,
            [this, alive, board](bool ok, const std::vector<PlayerLeaderboardEntry>& around) {
                if (!alive.expired())
                    OnAroundReceived(board, ok, around);
            });
    }
    // The player may have changed tabs while waiting. The list is then kept silently and showBoard
    // presents it later without a request.
    if (mShown == board)
        present(board);
}

void UILeaderboardPanel::OnAroundReceived(Board board, bool success,
                                          const std::vector<PlayerLeaderboardEntry>& entries)
{
    std::vector<LeaderboardItem>& list = listOf(board);
    if (!node().activeInHierarchy() || !success || list.empty())
        return;
    // Read before the loop, since appending moves the end of the list. Ranks up to it are already
    // there and are skipped: with a last rank of 100, entries 96 to 105 add just 101 to 105.
    // Entries 337 to 346 are all added, straight after rank 100.
    const int last = list.back().position;
    bool added = false;
    for (const PlayerLeaderboardEntry& e : entries)
        if (e.Position + 1 > last) {
            list.emplace_back(e.DisplayName, e.PlayFabId, e.AvatarUrl, e.Position + 1, e.StatValue);
            added = true;
        }
    // Presenting again gives the view the longer count and brings the player's new row into sight.
    if (added && mShown == board)
        present(board);
}

void UILeaderboardPanel::present(Board board)
{
    RecyclingListView* view = viewOf(board);
    if (!view)
        return;
    const Board other = board == Board::Global ? Board::Weekly : Board::Global;
    // The two views share one pair of arrow buttons, so the hidden view gives them up before the
    // shown one takes them.
    if (RecyclingListView* hidden = viewOf(other)) {
        hidden->upButton = nullptr;
        hidden->downButton = nullptr;
    }
    view->upButton = scrollUpButton;
    view->downButton = scrollDownButton;
    view->node().setActive(true);
    std::vector<LeaderboardItem>& list = listOf(board);
    view->setItemCount(static_cast<int>(list.size()));
    // The index is the place in the list, not the rank: after 100 top rows and entries 337 to 346,
    // a player ranked 342 is at index 105. If no row is the player's own, no scroll is asked for.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!list[i].playfabID.empty() && list[i].playfabID == PlayerProfile::playFabID()) {
            view->scrollToIndex(static_cast<int>(i), true);
            break;
        }
}

} // namespace mindi
