/*
 * Drives the intro scene from the splash to the main menu and on to the table choice, settings and
 * menu windows. InitApp shows the splash, then CloseSplashScreen collects the login facts and acts
 * on the outcome decideSplash returns: menu, login, guest window or quit. Online logins come back
 * through OnPlayfabSetupComplete, offline ones through SubmitUserName, and both end in
 * ContinueToMainMenu, which refreshes the menu. The handlers share IntroSession, PlayerPreference
 * and TableSettings, and the online ones check the network before they act. onEnable and onDisable
 * pair the event subscriptions, while the backend set-up event is subscribed separately around
 * each login.
 */
#include "ui/intro/IntroScreenUIController.h"

#include "account/Currency.h"
#include "account/PlayFabManager.h"
#include "account/PlayerProfile.h"
#include "ads/MG_MoreGames.h"
#include "ads/MG_PictureDownload.h"
#include "cards/Constants.h"
#include "config/Game.h"
#include "config/GameSkins.h"
#include "config/LocalizationTable.h"
#include "config/PlayerPreference.h"
#include "config/TableSettings.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"
#include "framework/ExtensionUtils.h"
#include "framework/KeyframePlayer.h"
#include "framework/UIButton.h"
#include "framework/UIInputField.h"
#include "net/PhotonManager.h"
#include "services/SoundManager.h"
#include "ui/intro/FortuneWheel.h"
#include "ui/intro/GameModeScreen.h"
#include "ui/intro/GuestName.h"
#include "ui/intro/IntroServices.h"
#include "ui/intro/IntroWidgets.h"
#include "ui/intro/LocalNotificationHandler.h"
#include "ui/intro/ProfileWindows.h"
#include "ui/intro/SplashDecision.h"
#include "ui/intro/UIGuestAvatar.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace mindi {

namespace {

const GameData& gameData() { return GameSkinData::currentGameData(); }

// The kind of title decides most branches below: offline titles skip the network and backend
// checks and name the guest on the device alone.
bool offlineTitle() { return gameData().gameMode() == GameMode::Offline; }

void playTap()
{
    // Without a SoundManager the tap is silent; no caller has to check for one.
    if (SoundManager* sound = SoundManager::instance())
        sound->PlayOneShot(AudioClips::ButtonTap, 1.0f);
}

// Takes the first active entry in list order and skips null ones. With nullptr, when no screen is
// active, HandleBack does nothing further.
UIScreen* openScreen(const std::vector<UIScreen*>& screens)
{
    for (UIScreen* s : screens)
        if (s && s->IsActive())
            return s;
    return nullptr;
}

} // namespace

// --- start-up -------------------------------------------------------------

bool IntroScreenUIController::loggedInThisRun()
{
    // An offline title has no backend session; reaching the main menu is its counterpart, so a
    // player back from a table goes straight to the menu in both kinds of title.
    return isLoggedInToCurrentSession() || (offlineTitle() && IntroSession::current().reachedMainMenu);
}

// Prepares the tiles and language buttons before any screen is chosen, because both the splash and
// the login path use them. A player who is already logged in returns early, so neither the splash
// nor its delayed decision runs.
void IntroScreenUIController::InitApp()
{
    UIController::InitApp();
    BuildGuestAvatars();
    bindLanguageButtons();
    RecolorLanguageButtons();
    showSplashLanguageChoice(false);
    if (loginButtons)
        loginButtons->setActive(true);
    if (loggedInThisRun()) {
        ContinueToMainMenu();
        return;
    }
    if (splashScreenStatusLabel)
        splashScreenStatusLabel->setText(Game::GetLocTxt(LKeys::PLEASEWAIT));
    ShowScreen(UIScreens::SplashScreen, {}, false);
    // The login decision waits for the display time; until CloseSplashScreen runs, the splash only
    // shows its waiting text.
    ExtensionUtils::InvokeDelayed(
        *this, [this] { CloseSplashScreen(); }, splashScreenDisplayDuration);
}

// Lays the tiles out in one row centred on the parent. With 20 avatars the width is 24 + 20 * 104
// + 19 * 18 = 2446, so the first tile's centre is at -1223 + 12 + 52 = -1159 and the last at -1159
// + 19 * 122 = 1159.
void IntroScreenUIController::BuildGuestAvatars()
{
    // A second call must not add the row again: each tile would appear twice and have its own
    // press handler.
    if (!guestAvatarParent || !guestAvatars.empty())
        return;
    const std::vector<std::string>& avatars = gameData().guestAvatars();
    const float tile = 104;
    const float gap = 18;
    const float margin = 12;
    // The gap count needs the empty case on its own, because size() is unsigned and 0 - 1 would
    // wrap to a huge number.
    const float width = margin * 2 + static_cast<float>(avatars.size()) * tile +
                        static_cast<float>(avatars.empty() ? 0 : avatars.size() - 1) * gap;
    for (std::size_t i = 0; i < avatars.size(); ++i) {
        const float x = -width / 2 + margin + tile / 2 + static_cast<float>(i) * (tile + gap);
        UIGuestAvatar& avatar = makeGuestAvatarTile(*guestAvatarParent, static_cast<int>(i), avatars[i], {x, 0}, tile,
                                                    guestAvatarDeselectedColor);
        // The shape and index are copied into the handler by value, so it does not depend on the
        // loop's local reference.
        Shape* bg = avatar.bgSprite;
        const int index = avatar.index;
        avatar.button()->onButtonPressAction.add([this, bg, index] { SelectAvatar(bg, index); });
        guestAvatars.push_back(&avatar);
    }
    if (avatarScrollView) {
        avatarScrollView->contentWidth = width;
        avatarScrollView->setHorizontalNormalizedPosition(AVATAR_ROW_START);
    }
}

// The one table of language codes and settings buttons, used both to bind and to recolour them, so
// a new language is added here for both. Entries may be null when the scene lacks a button;
// callers test for that.
std::vector<std::pair<LanguageCode, UIButton*>> IntroScreenUIController::settingsLanguageButtons() const
{
    return {{LanguageCode::en, langButtonEnglish},   {LanguageCode::fr, langButtonFrench},
            {LanguageCode::it, langButtonItalian},   {LanguageCode::de, langButtondeutsch},
            {LanguageCode::pt, langButtonPortugues}, {LanguageCode::es, langButtonSpanish}};
}

// Adds handlers without removing earlier ones, so it must run once per controller; a second run
// would change the language twice for each press.
void IntroScreenUIController::bindLanguageButtons()
{
    for (auto& [code, button] : settingsLanguageButtons())
        if (button)
            button->onButtonPressAction.add([this, c = code] { ChangeLanguage(c); });
    const std::pair<LanguageCode, UIButton*> splash[] = {
        {LanguageCode::en, splashscreenLangButtonEnglish},   {LanguageCode::fr, splashscreenLangButtonFrench},
        {LanguageCode::it, splashscreenLangButtonItalian},   {LanguageCode::de, splashscreenLangButtondeutsch},
        {LanguageCode::pt, splashscreenLangButtonPortugues}, {LanguageCode::es, splashscreenLangButtonSpanish}};
    for (auto& [code, button] : splash)
        if (button)
            button->onButtonPressAction.add([this, c = code] {
                // The order matters: ChangeLanguage marks the language as chosen, and
                // ShowLoginScreenButtons tests that mark. The other way round it would show the
                // language buttons again instead of the guest window.
                ChangeLanguage(c);
                ShowLoginScreenButtons();
            });
}

// --- splash and login -----------------------------------------------------

void IntroScreenUIController::CloseSplashScreen()
{
    // Gathers all the facts first, so the decision is taken on one snapshot. This method may run
    // more than once, since the no-network case calls it again.
    SplashFacts facts;
    facts.mode = gameData().gameMode();
    facts.network = Game::isConnectedToInternet();
    // This is the backend session alone, without the offline counterpart that the controller's own
    // loggedInThisRun() adds; InitApp has already dealt with that one.
    facts.loggedInThisRun = isLoggedInToCurrentSession();
    facts.knownOnDevice = PlayerPreference::isLoggedIn();
    facts.savedGameLost = PlayerPreference::savedGameLost();
    // Subscribes before any login is started below, so the completion event cannot fire unheard. A
    // repeated pass does not subscribe twice, because subscribeSetup keeps a flag.
    if (awaitsBackendSetup(facts))
        subscribeSetup();
    const SplashOutcome outcome = decideSplash(facts);
    Game::Log(std::string("CloseSplashScreen ") + splashOutcomeName(outcome));
    switch (outcome) {
    case SplashOutcome::ContinueToMainMenu: ContinueToMainMenu(); return;
    // The splash stays up with a new status text. The way on is OnPlayfabSetupComplete, called
    // when the backend reports its set-up.
    case SplashOutcome::LoginFromSplash:
        if (splashScreenStatusLabel)
            splashScreenStatusLabel->setText(Game::GetLocTxt(LKeys::LOGGINGIN));
        if (BackendLogin* backend = IntroServices::current().backend)
            // A device that lost its saved game no longer knows how it logged in; this title's
            // logins are guest logins.
            backend->Login(facts.knownOnDevice ? PlayerPreference::loginType() : LoginType::Guest);
        else
            Game::Log("CloseSplashScreen: no backend client to log in with", LogType::Warning);
        return;
    case SplashOutcome::OpenLoginScreen: ShowLoginScreen(); return;
    case SplashOutcome::NoNetworkQuit:
        // One dialog at a time: behind another (the saved game's notice) this one would be
        // dropped and leave the player on the splash, so it waits for that one to close.
        if (DialogBox::showingDialog()) {
            // The retry runs the whole decision again rather than just the dialog, so a network
            // that came back in the meantime leads to a different outcome.
            ExtensionUtils::InvokeDelayed(
                *this, [this] { CloseSplashScreen(); }, SPLASH_DIALOG_RETRY);
            return;
        }
        // Both arguments of the answer are ignored: confirming and cancelling alike quit the
        // application.
        DialogBox::Show(Game::GetLocTxt(LKeys::NONET), Game::GetLocTxt(LKeys::CHECKCONNECTION),
                        Game::GetLocTxt(LKeys::OK), [this](bool, bool) { QuitApplication(); });
        return;
    case SplashOutcome::OpenGuestLoginWindow:
        // A first run chooses its language before anything else.
        if (!PlayerPreference::defaultLangSelected()) {
            // With no language chosen yet this call takes its language branch and shows the
            // buttons over the splash; pressing one then leads to the guest window.
            ShowLoginScreenButtons();
            return;
        }
        ShowGuestLoginWindow();
        return;
    }
}

// Clears the tile highlights and leaves the next step to ShowLoginScreenButtons, which opens
// either the language choice or the guest window over the login screen.
void IntroScreenUIController::ShowLoginScreen()
{
    ShowScreen(
        UIScreens::LoginScreen,
        [this] {
            for (UIGuestAvatar* tile : guestAvatars)
                tile->bgSprite->setFill(guestAvatarDeselectedColor);
            ShowLoginScreenButtons();
        },
        false);
}

// The language buttons and the splash status exclude each other: showing one hides the other, so
// the waiting text never stands behind the choice.
void IntroScreenUIController::showSplashLanguageChoice(bool show)
{
    if (selectLangButtons)
        selectLangButtons->setActive(show);
    if (splashStatus)
        splashStatus->setActive(!show);
}

// The gate between the first-run language choice and the guest window. It is called again after a
// language is picked, and then takes the first branch.
void IntroScreenUIController::ShowLoginScreenButtons()
{
    if (PlayerPreference::defaultLangSelected()) {
        showSplashLanguageChoice(false);
        ShowGuestLoginWindow();
        return;
    }
    showSplashLanguageChoice(true);
    if (loginButtons)
        loginButtons->setActive(false);
}

// Serves the splash buttons and the settings buttons alike. The choice is saved on the device
// before the table switches, and the saved mark keeps later starts from asking again.
void IntroScreenUIController::ChangeLanguage(LanguageCode code)
{
    PlayerPreference::setDefaultLangSelected(true);
    PlayerPreference::setDefaultSelectedLangCode(code);
    playTap();
    LocalizationTable::Init().SetLanguage(code);
    // Must follow SetLanguage, because the recolouring reads the table's current language; earlier
    // it would mark the previous one.
    RecolorLanguageButtons();
    IntroServices::LogEvent(GameEvents::ChangeLanguage,
                            EventBody("ChangeLanguage", std::string(languageCodeName(code))));
}

// Marks the current language on the settings buttons only; the splash buttons are not in this list
// and keep their look.
void IntroScreenUIController::RecolorLanguageButtons()
{
    const LanguageCode current = LocalizationTable::Init().CurrentLanguage();
    for (auto& [code, button] : settingsLanguageButtons()) {
        if (!button)
            continue;
        Node& n = button->node();
        // The caption and ring are found by node name, and a missing node is skipped without a
        // message. Renaming "Label" or "Selected" in the scene would quietly lose the marking.
        if (Node* caption = n.child("Label"))
            if (Label* l = caption->get<Label>())
                l->setColor(code == current ? langSelectedColor : langDeselectedColor);
        if (Node* ring = n.child("Selected"))
            ring->setActive(code == current);
    }
}

// Brings the window to a known state before showing it: no tile highlighted, the saved avatar in
// the preview, the row at its start and the name hint matching the field. An online title without
// a network does not open it and passes quitting as the callback of the check.
void IntroScreenUIController::ShowGuestLoginWindow()
{
    // The network check belongs to the online title's login; an offline title opens the
    // window whatever the network says, as its splash decision does.
    if (!offlineTitle() && !CheckIfConnectedToInternet(true, [this] { QuitApplication(); }))
        return;
    for (UIGuestAvatar* tile : guestAvatars)
        tile->bgSprite->setFill(guestAvatarDeselectedColor);
    if (guestAvatarPreview) {
        const auto& avatars = gameData().guestAvatars();
        const int index = PlayerPreference::avatarIndex();
        // The saved index may be unset or lie outside the present avatar list; the preview then
        // keeps the picture it has.
        if (index >= 0 && index < static_cast<int>(avatars.size()))
            guestAvatarPreview->setImage(avatars[static_cast<std::size_t>(index)]);
    }
    if (avatarScrollView)
        avatarScrollView->setHorizontalNormalizedPosition(AVATAR_ROW_START);
    // The field may still hold text from an earlier opening, so the hint is worked out again from
    // it rather than left as it was.
    if (guestNameInputField)
        ShowGuestNameHint(guestNameInputField->text());
    // The row is set to its start position above and slides to 0 from the window's callback, so
    // the movement belongs to the opening.
    ShowWindow(UIWindows::GuestLoginWindow, [this] {
        if (avatarScrollView)
            avatarScrollView->slideTo(0, AVATAR_SLIDE_TIME, Ease::InOutCirc);
    });
}

// Clears every tile before filling the chosen one, so at most one is highlighted. The index then
// goes to the session, to the backend if there is one, and to the device.
void IntroScreenUIController::SelectAvatar(Shape* bg, int index)
{
    for (UIGuestAvatar* tile : guestAvatars)
        tile->bgSprite->setFill(guestAvatarDeselectedColor);
    if (bg)
        bg->setFill(guestAvatarSelectedColor);
    // SubmitUserName tests this session value, not the one saved on the device, so both have to be
    // written.
    IntroSession::current().guestAvatarIndex = index;
    if (BackendLogin* backend = IntroServices::current().backend)
        backend->setGuestAvatarIndex(index);
    // The saved copy is what ShowGuestLoginWindow uses for its preview the next time it opens.
    PlayerPreference::setAvatarIndex(index);
    playTap();
    const auto& avatars = gameData().guestAvatars();
    if (guestAvatarPreview && index >= 0 && index < static_cast<int>(avatars.size()))
        guestAvatarPreview->setImage(avatars[static_cast<std::size_t>(index)]);
}

// Checks the network, the avatar and the name in that order, and saves nothing until all of them
// pass. Each refusal leaves the window open for another try.
void IntroScreenUIController::SubmitUserName()
{
    // Only the online title's login needs the network: an offline title names its guest on
    // the device, so a first launch without a network is not stuck here.
    const bool online = !offlineTitle();
    // Unlike the check when the window opens, this one passes no quit callback, so a lost
    // connection only stops the submission.
    if (online && !CheckIfConnectedToInternet(true))
        return;
    if (!guestNameInputField)
        return;
    guestNameInputField->DeactivateInputField();
    // Only an online guest must pick an avatar; an offline guest may go on without one. A negative
    // index means that none has been picked.
    if (online && IntroSession::current().guestAvatarIndex < 0) {
        DialogBox::Show(Game::GetLocTxt(LKeys::ALERT), Game::GetLocTxt(LKeys::CHOOSESUITABLEAVATAR),
                        Game::GetLocTxt(LKeys::OK), {});
        return;
    }
    const NameCheck check = checkGuestName(guestNameInputField->text());
    if (!check.accepted()) {
        DialogBox::Show(Game::GetLocTxt(LKeys::ALERT), Game::GetLocTxt(LKeys::PLAYERNAMEERROR),
                        Game::GetLocTxt(LKeys::OK), {});
        return;
    }
    // What is stored is the name returned by the check, not the raw text of the field. The profile
    // serves this run and the preference keeps it on the device.
    PlayerProfile::setPlayerName(check.name);
    PlayerPreference::setPlayerName(check.name);
    if (!online) {
        // Offline there is no login call, so this flag is set here; the next start reads it as
        // knownOnDevice in CloseSplashScreen.
        PlayerPreference::setIsLoggedIn(true);
        HideWindow(UIWindows::GuestLoginWindow, [this] { ContinueToMainMenu(); });
        return;
    }
    // The steps are chained through callbacks: the window hides, the splash is shown, and only
    // then does the login start. The menu follows when the set-up event arrives.
    HideWindow(UIWindows::GuestLoginWindow, [this] {
        ShowScreen(
            UIScreens::SplashScreen,
            [] {
                if (BackendLogin* backend = IntroServices::current().backend)
                    backend->Login(LoginType::Guest);
            },
            false);
    });
}

// Has three results: hidden when cleaning would drop nothing, the rule alone when nothing would be
// left of the name, and otherwise the rule followed by the name as it would read.
void IntroScreenUIController::ShowGuestNameHint(const std::string& typed)
{
    if (!guestNameHint)
        return;
    const bool drops = cleaningDropsCharacters(typed);
    guestNameHint->node().setActive(drops);
    if (!drops)
        return;
    const std::string kept = cleanGuestName(typed);
    std::string hint = Game::GetLocTxt(LKeys::NAMEALLOWEDLETTERS);
    // Quoting an empty result would show a pair of empty quotation marks, so this part is left out
    // when no character survives.
    if (!kept.empty())
        hint += " " + Game::GetLocTxt(LKeys::NAMEWILLREAD) + " \u201c" + kept + "\u201d";
    guestNameHint->setText(hint);
}

void IntroScreenUIController::LoginToFacebook()
{
    // This title has no Facebook login: the button stays hidden and a request does nothing.
    Game::Log("LoginToFacebook: not available in this title", LogType::Warning);
}

// May be called at any time: the flag keeps one listener at most, since two would run the whole
// completion twice. Without a backend the flag stays false, so a later call can still subscribe.
void IntroScreenUIController::subscribeSetup()
{
    BackendLogin* backend = IntroServices::current().backend;
    if (!backend || mSetupSubscribed)
        return;
    mSetupToken = backend->onPlayfabSetupCompleteEvent.add([this](bool success) { OnPlayfabSetupComplete(success); });
    mSetupSubscribed = true;
}

void IntroScreenUIController::unsubscribeSetup()
{
    if (!mSetupSubscribed)
        return;
    // Looks the services up and tests the result, because onDisable also calls this while the tree
    // is being torn down.
    if (auto* services = context().find<IntroServices>(); services && services->backend)
        services->backend->onPlayfabSetupCompleteEvent.remove(mSetupToken);
    mSetupSubscribed = false;
}

// Handles one completion per subscription: it unsubscribes first, and whoever starts another login
// has to subscribe again, as the new-player branch and LogOutFromPlayfab do.
void IntroScreenUIController::OnPlayfabSetupComplete(bool success)
{
    unsubscribeSetup();
    BackendLogin* backend = IntroServices::current().backend;
    // A device that lost its saved game and turns out never to have had an account is a new
    // player after all: it names its guest like one (unless this login came from the guest
    // window, whose name it carries).
    if (success && backend && backend->isNewAccount() && PlayerPreference::savedGameLost() && guestNameInputField &&
        guestNameInputField->text().empty()) {
        // The flag is cleared so that the device no longer counts as known, and the listener is
        // put back because the guest login that follows ends in this same method.
        PlayerPreference::setIsLoggedIn(false);
        subscribeSetup();
        ShowLoginScreen();
        return;
    }
    // A failed set-up also goes on to the menu; LoadGamesPlayed then receives false and uses the
    // device's count.
    ContinueToMainMenu();
    LoadGamesPlayed(success);
    // The house advertisement comes with the title data of a completed set-up.
    if (success)
        ExtensionUtils::InvokeDelayed(
            *this, [this] { CheckForKiteAds(); }, KITE_ADS_DELAY);
}

// --- house advertisement --------------------------------------------------

bool IntroScreenUIController::isKiteAdsLaunch(int launchCount)
{
    // The lower bound keeps out launch 1 and also a count of 0, which would pass the remainder
    // test. If the interval were 3, launches 3, 6 and 9 would qualify.
    return launchCount >= 2 && launchCount % KITE_ADS_LAUNCH_EVERY == 0;
}

// Shows the advertisement at most once per run, and only on a qualifying launch with a network.
// The record is read here, and FetchKiteAdData decides whether there is anything to show.
void IntroScreenUIController::CheckForKiteAds()
{
    if (!isKiteAdsLaunch(PlayerPreference::launchCount()) || !Game::isConnectedToInternet() ||
        Game::state().showedKiteAds)
        return;
    // Set before the record is read, so a missing record or a failed download is not tried again
    // in this run.
    Game::state().showedKiteAds = true;
    // The flag keeps a second handler off the button; OnVisitKiteAdsButtonTap removes the handler
    // and clears the flag.
    if (checkOutButton && !mCheckOutBound) {
        mCheckOutToken = checkOutButton->onButtonPressAction.add([this] { OnVisitKiteAdsButtonTap(); });
        mCheckOutBound = true;
    }
    std::string record;
    // The menu service takes precedence: PlayFabManager is asked only when no menu service is set,
    // not when that service returns an empty record.
    if (MenuBackend* menu = IntroServices::current().menu)
        record = menu->crossPromotionDataJSON();
    else if (PlayFabManager* backend = PlayFabManager::instance())
        record = backend->crossPromotionDataJSON();
    if (!record.empty())
        FetchKiteAdData(record);
}

void IntroScreenUIController::FetchKiteAdData(const std::string& record)
{
    // With exceptions switched off, malformed text gives a discarded value instead of a throw, and
    // the object test below catches that as well.
    const nlohmann::json data = nlohmann::json::parse(record, nullptr, false);
    // A record that is not an object has no members: nothing is shown.
    if (!data.is_object())
        return;
    // A missing member and one of another type both read as an empty string, so the calls below
    // need no checks of their own.
    auto text = [&data](const char* name) {
        auto it = data.find(name);
        return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // Kept in the member because it is needed later, when the player taps the button.
    downloadURL = text("appurl");
    auto show = data.find("showad");
    // Only the JSON boolean true shows the advertisement; the string "true" or the number 1 counts
    // as no.
    if (show == data.end() || !show->is_boolean() || !show->get<bool>())
        return;
    const std::string picture = text("picurl");
    // The window opens only once the picture file has arrived; a failed download is logged and
    // shows nothing. The picture address is copied into the callback for that log line, since the
    // local is gone by then.
    MG_fetchPicture(context(), picture, "house_ad.dat", mAlive, [this, picture](const Result<std::string>& file) {
        if (!file) {
            Game::Log("FetchKiteAdData: " + picture + ": " + file.error(), LogType::Error);
            return;
        }
        if (adBannerImage)
            adBannerImage->setImage(file.value());
        ShowWindow(UIWindows::KiteAdsWindow);
    });
}

void IntroScreenUIController::OnVisitKiteAdsButtonTap()
{
    Game::Log("OnVisitKiteAdsButtonTap:: " + downloadURL);
    // The handler takes itself off the button, so a second tap while the window is closing does
    // not open the link again.
    if (checkOutButton && mCheckOutBound) {
        checkOutButton->onButtonPressAction.remove(mCheckOutToken);
        mCheckOutBound = false;
    }
    IntroServices::LogEvent(GameEvents::VisitKiteAdLink, EventBody("VisitKiteAdLink", downloadURL));
    // The address comes from the fetched record, so it is opened only if it passes as a web link.
    // The window closes either way.
    if (MG_isWebLink(downloadURL))
        context().platform().openURL(downloadURL);
    HideWindow(UIWindows::KiteAdsWindow);
}

std::string IntroScreenUIController::developerPageURL()
{
    return std::string(STORE_HOST) + "store/apps/" + std::string(baseGoogleLinkName(gameData().baseGoogleLink())) +
           "?id=" + gameData().androidDeveloperID();
}

void IntroScreenUIController::ShowDeveloperPage()
{
    if (CheckIfConnectedToInternet(true))
        context().platform().openURL(developerPageURL());
}

void IntroScreenUIController::ShowMoreGamesWindow()
{
    if (!CheckIfConnectedToInternet(true))
        return;
    ShowWindow(UIWindows::MoreGamesWindow);
}

void IntroScreenUIController::LoadGamesPlayed(bool setUp)
{
    BackendLogin* backend = IntroServices::current().backend;
    if (!setUp || !backend) {
        // Without the account's data the device's own count stands; it is not wiped.
        PlayerProfile::setGamesPlayed(PlayerPreference::gamesPlayed());
        return;
    }
    // The count is handed to takeGamesPlayed by the backend call, whereas the branch above sets it
    // directly.
    backend->GetLocalPlayerTitleData(Game::PLAYERDATA_GAMESPLAYEDCOUNT, PlayerProfile::takeGamesPlayed);
}

// Acts only on a failed login of a player the device does not know. Success needs nothing here,
// because the set-up event carries the player on to the menu.
void IntroScreenUIController::OnLogin(bool success)
{
    if (!success && !PlayerPreference::isLoggedIn())
        ShowScreen(UIScreens::LoginScreen, {}, false);
}

// --- main menu ------------------------------------------------------------

std::string IntroScreenUIController::menuName(const std::string& name)
{
    // ContinueToMainMenu and OnNameChanged both go through this, so a long name is cut to the same
    // length whether it is first shown or changed.
    return ExtensionUtils::Truncate(name, MENU_NAME_LENGTH);
}

// The common way into the menu for a fresh login, an offline guest and a player back from a table.
// It refreshes everything the menu displays, because name, coins and level may have changed while
// another scene was open.
void IntroScreenUIController::ContinueToMainMenu()
{
    // For an offline title this is the mark that loggedInThisRun() reads, so coming back from a
    // table skips the splash.
    IntroSession::current().reachedMainMenu = true;
    if (DialogBox::showingLoadingScreen())
        DialogBox::HideLoadingScreen();
    // An empty result leaves the picture already on the menu in place.
    PlayerProfile::GetLocalPlayerProfileImage([this](const std::string& image) {
        if (mainMenuProfileImage && !image.empty())
            mainMenuProfileImage->setImage(image);
    });
    ShowScreen(
        UIScreens::MainMenuScreen,
        [this] {
            if (localNotificationHandler)
                localNotificationHandler->CheckForNotificationTap();
            ExtensionUtils::InvokeDelayed(
                *this, [this] { ShowRateUsRequest(); }, RATE_REQUEST_DELAY);
            AdvertisingService* ads = IntroServices::current().ads;
            setFreeChipsAnimation(ads && ads->rewardVideoReady());
        },
        false);
    showMenuButtons();
    if (mainMenuProfileNameLabel)
        mainMenuProfileNameLabel->setText(menuName(PlayerProfile::playerName()));
    // Stops a count still running from OnCoinsChanged; its next step would otherwise overwrite the
    // balance set on the following line.
    context().tweens().cancelTarget(mainMenuCoinsLabel);
    setCoinsLabel(PlayerProfile::totalCoins());
    if (AdvertisingService* ads = IntroServices::current().ads)
        ads->StartAdManager();
    RefreshLevelSlider();
    RefreshFreeRewardBadge();
}

// Derives the visibility of the buttons from the kind of title on each arrival at the menu. Null
// nodes are skipped, so a scene may leave buttons out.
void IntroScreenUIController::showMenuButtons()
{
    const bool online = !offlineTitle();
    for (Node* n : {shareOnFacebookButton, achievementsButton, playerProfileButton, leaderboardButton})
        if (n)
            n->setActive(online);
    // The friends list is the backend's; adding a friend needs only the friend's player ID.
    if (friendsButton)
        friendsButton->setActive(online);
    // These two stay hidden in both kinds of title.
    for (Node* n : {storeButton, inviteFriendsButton})
        if (n)
            n->setActive(false);
    // Tables with other people need the relay service, which only an online title has.
    for (Node* n : {multiplayerButton, privateTableButton})
        if (n)
            n->setActive(online);
}

void IntroScreenUIController::setCoinsLabel(int coins)
{
    if (mainMenuCoinsLabel)
        mainMenuCoinsLabel->setText(std::to_string(coins));
}

void IntroScreenUIController::OnNameChanged(const std::string& name)
{
    if (mainMenuProfileNameLabel)
        mainMenuProfileNameLabel->setText(menuName(name));
}

// Serves both the online and the offline coin event. The label counts from the old balance to the
// new one, and the chips animation plays the add or the deduct sequence.
void IntroScreenUIController::OnCoinsChanged(int previousCoins, int newCoins)
{
    if (mainMenuCoinsLabel) {
        auto& tweens = context().tweens();
        // A change that arrives during an earlier count replaces it; two counts on one label would
        // write over each other.
        tweens.cancelTarget(mainMenuCoinsLabel);
        Label* label = mainMenuCoinsLabel;
        // The running value is cut to a whole number: counting from 100 to 200, a step at 149.7
        // shows 149. The label also serves as the key by which cancelTarget finds this count.
        tweens
            .value(mainMenuCoinsLabel, static_cast<float>(previousCoins), static_cast<float>(newCoins),
                   COIN_ANIMATION_TIME,
                   [label](float v) { label->setText(std::to_string(static_cast<long>(std::trunc(v)))); })
            .ease(Ease::OutCubic)
            .delay(COIN_ANIMATION_DELAY);
    }
    // An unchanged balance plays nothing, and a sequence already running is left to finish rather
    // than started again.
    if (chipsAnimation && previousCoins != newCoins && !chipsAnimation->isPlaying())
        chipsAnimation->play(newCoins > previousCoins ? COIN_ADD_SEQUENCE : COIN_DEDUCT_SEQUENCE);
}

// The event's number is not used; the refresh asks for the level and progress itself.
void IntroScreenUIController::OnExperienceChanged(int) { RefreshLevelSlider(); }

void IntroScreenUIController::RefreshLevelSlider()
{
    Game::GetPlayerLevel([this](int level, float progress, bool didLevelup) {
        if (mainMenuLevelLabel)
            mainMenuLevelLabel->setText(std::to_string(level));
        if (mainMenuProfileLevelSlider) {
            LevelSlider* slider = mainMenuProfileLevelSlider;
            auto& tweens = context().tweens();
            tweens.cancelTarget(slider);
            // Progress falls when a new level begins, for example from 0.9 to 0.1, and that way
            // down has its own duration. Equal or higher progress takes the normal one.
            const double time = progress < slider->value() ? SLIDER_DROP_TIME : SLIDER_TIME;
            tweens
                .valueFromCurrent(
                    slider, [slider] { return slider->value(); }, progress, time,
                    [slider](float v) { slider->setValue(v); })
                .ease(Ease::InCubic)
                .delay(SLIDER_DELAY);
        }
        // One level-up adds a step to each achievement in the list, whichever caller asked for the
        // refresh.
        if (didLevelup)
            for (const char* achievement : LEVEL_ACHIEVEMENTS)
                IntroServices::IncrementAchievement(achievement, 1);
    });
}

// --- rate request and exit ------------------------------------------------

bool IntroScreenUIController::isRateLaunch(int launchCount)
{
    // Same form as isKiteAdsLaunch: the first launch and a count of 0 never qualify, then each
    // multiple of the interval does.
    return launchCount >= 2 && launchCount % RATE_LAUNCH_EVERY == 0;
}

std::string IntroScreenUIController::storeDetailsURL()
{
    return std::string(STORE_HOST) + STORE_DETAILS_PATH + gameData().bundleIdentifier();
}

void IntroScreenUIController::ShowRateUsRequest()
{
    GameState& game = Game::state();
    // Two different memories are tested here: didRate is a saved preference, while
    // didShowRateUsDialog belongs to the game state and limits the request to one per run.
    if (!isRateLaunch(PlayerPreference::launchCount()) || !Game::isConnectedToInternet() ||
        PlayerPreference::didRate() || game.didShowRateUsDialog)
        return;
    // Set before the dialog opens, so returning to the menu does not ask again, whatever the
    // answer was.
    game.didShowRateUsDialog = true;
    // The answer has three cases: accepting logs true and opens the store, declining logs false,
    // and cancelling logs nothing.
    DialogBox::Show(gameData().gameTitle(), Game::GetLocTxt(LKeys::RATEUSREQUEST), Game::GetLocTxt(LKeys::RATENOW),
                    Game::GetLocTxt(LKeys::LATER), [this](bool response, bool didCancel) {
                        if (response) {
                            IntroServices::LogEvent(GameEvents::RateUs, EventBody("RateUs", true));
                            RateNow();
                        } else if (!didCancel) {
                            IntroServices::LogEvent(GameEvents::RateUs, EventBody("RateUs", false));
                        }
                    });
}

void IntroScreenUIController::RateNow()
{
    // Without a network nothing is marked, so the request can come back on a later launch. Once
    // the store page is opened, the player counts as having rated.
    if (!CheckIfConnectedToInternet(true))
        return;
    PlayerPreference::setDidRate(true);
    context().platform().openURL(storeDetailsURL());
    IntroServices::IncrementAchievement("rateus", 1);
}

void IntroScreenUIController::ShowExitDialog()
{
    DialogBox::Show(
        Game::GetLocTxt(LKeys::QUIT), Game::GetLocTxt(LKeys::QUITCONFIRMATION), Game::GetLocTxt(LKeys::QUIT),
        Game::GetLocTxt(LKeys::CANCEL),
        [this](bool response, bool) {
            if (response)
                QuitApplication();
        },
        false, false, true);
}

void IntroScreenUIController::QuitApplication() { context().platform().quit(); }

// Back undoes one layer per press: first a dialog, then an open window, then the screen, and at
// the bottom it asks whether to leave. The tests must stay in this order, or a press would act on
// something behind the top layer.
void IntroScreenUIController::HandleBack()
{
    UIController::HandleBack();
    // A press during a transition or behind the loading screen is dropped, not kept for later.
    if (Game::state().tweeningUI || DialogBox::showingLoadingScreen())
        return;
    if (DialogBox::showingDialog()) {
        // Closing this way runs the dialog's own callback as a cancel, so each dialog decides for
        // itself what back means.
        DialogBox::CloseDialogWithCancelCallback();
        return;
    }
    UIScreen* screen = openScreen(screens);
    if (!screen)
        return;
    // The first run's language choice and guest window lie over the splash (offline) or the
    // login screen (online): back from the guest window returns to the language buttons, and
    // back on the language buttons asks whether to leave.
    UIWindow* guest = GetWindow(UIWindows::GuestLoginWindow);
    const bool guestOpen = guest && guest->IsActive();
    // Asks about the whole hierarchy, because the buttons' own flag can still be on while a parent
    // node is hidden.
    const bool choosing = selectLangButtons && selectLangButtons->activeInHierarchy();
    // On the splash, back works only for the guest window and the language choice. With neither
    // open, as during the wait or a login, the press does nothing.
    if (screen->screenName == UIScreens::SplashScreen) {
        if (guestOpen) {
            showSplashLanguageChoice(true);
            HideWindow(UIWindows::GuestLoginWindow);
        } else if (choosing) {
            ExtensionUtils::InvokeDelayed(
                *this, [this] { ShowExitDialog(); }, EXIT_DIALOG_DELAY);
        }
        return;
    }
    switch (screen->screenName) {
    case UIScreens::SettingsScreen:
    case UIScreens::TableTypeScreen:
        // An open window takes the press first; only the next press leads back to the main menu.
        if (IsAnyWindowOpen())
            HideAllWindows(false);
        else
            ShowScreen(UIScreens::MainMenuScreen, {}, false);
        return;
    case UIScreens::LoginScreen:
    case UIScreens::MainMenuScreen: {
        // Tested before the general window case, because this window is closed through its own
        // panel instead of HideAllWindows.
        if (UIWindow* update = GetWindow(UIWindows::UpdateProfileWindow); update && update->IsActive()) {
            CloseUpdateProfileWindow();
            return;
        }
        if (guestOpen) {
            showSplashLanguageChoice(true);
            HideWindow(UIWindows::GuestLoginWindow);
            return;
        }
        if (IsAnyWindowOpen()) {
            HideAllWindows(false);
            return;
        }
        AdvertisingService* ads = IntroServices::current().ads;
        // The loading screen covers the wait and also makes HandleBack ignore further presses. The
        // exit dialog follows whether or not the service is still there when the delay ends.
        if (ads && ads->goodTimeToShowInterstitial()) {
            DialogBox::ShowLoadingScreen(Game::GetLocTxt(LKeys::LOADINGAD));
            ExtensionUtils::InvokeDelayed(
                *this,
                [this] {
                    if (AdvertisingService* a = IntroServices::current().ads)
                        a->ShowInterstitial(false);
                    ShowExitDialog();
                },
                INTERSTITIAL_DELAY);
            return;
        }
        ExtensionUtils::InvokeDelayed(
            *this, [this] { ShowExitDialog(); }, EXIT_DIALOG_DELAY);
        return;
    }
    default: return;
    }
}

// --- menu handlers --------------------------------------------------------

void IntroScreenUIController::LoadOfflineGame()
{
    // The table type is written before the screen opens, so the screen already finds the right
    // kind of table.
    TableSettings::current().mTableType = Constants::OFFLINE;
    ShowScreen(UIScreens::TableTypeScreen, {}, false);
}

void IntroScreenUIController::LoadOnlineGame()
{
    if (!CheckIfConnectedToInternet(true))
        return;
    TableSettings::current().mTableType = Constants::MULTIPLAYER;
    ShowScreen(UIScreens::TableTypeScreen, {}, false);
}

void IntroScreenUIController::ShowPrivateTableWindow()
{
    if (!CheckIfConnectedToInternet(true))
        return;
    ShowWindow(UIWindows::PrivateTableWindow);
}

void IntroScreenUIController::ClosePrivateTableWindow() { HideWindow(UIWindows::PrivateTableWindow); }

void IntroScreenUIController::createPrivateTable()
{
    if (!CheckIfConnectedToInternet(true))
        return;
    TableSettings::current().mTableType = Constants::PRIVATE_TABLE;
    // An empty code marks a table to be created, while onJoinRoomSubmit fills it in to join one. A
    // code left over from an earlier join has to be cleared here.
    TableSettings::current().mJoinRoomCode.clear();
    // The table screen is opened from the window's callback, so the two changes run one after the
    // other.
    HideWindow(UIWindows::PrivateTableWindow, [this] { ShowScreen(UIScreens::TableTypeScreen, {}, false); });
}

void IntroScreenUIController::onCreatePrivateRoom()
{
    TableSettings::current().mJoinRoomCode.clear();
    ShowScreen(UIScreens::TableTypeScreen, {}, false);
}

void IntroScreenUIController::ShowJoinTableWindow()
{
    if (!CheckIfConnectedToInternet(true))
        return;
    if (!hasCoinsToJoin())
        return;
    // The field, the stored code and the button are reset together. The code is cleared directly,
    // without relying on the field to report its change.
    if (joinRoomText)
        joinRoomText->setText("");
    mRoomCode.clear();
    if (joinTableButton)
        joinTableButton->setActive(false);
    ShowWindow(UIWindows::JoinTableWindow);
}

bool IntroScreenUIController::hasCoinsToJoin()
{
    constexpr int JOIN_MINIMUM_COINS = 500;
    // A balance of exactly 500 is enough; 499 gets the dialog and false, and the caller stops
    // there.
    if (PlayerProfile::totalCoins() >= JOIN_MINIMUM_COINS)
        return true;
    DialogBox::Show("Not Enough coins", "You need at least 500 coins to join a private table",
                    Game::GetLocTxt(LKeys::OK), {});
    return false;
}

// Expects the caller to have filled in the table settings. Returns true once the table scenes have
// been told to load, and false when the network or the coins are lacking.
bool IntroScreenUIController::JoinChallengedTable()
{
    // The same way in as a typed room code: the table settings are written, the table loads.
    if (!CheckIfConnectedToInternet(true) || !hasCoinsToJoin())
        return false;
    GameModeScreen::loadGameScenes(context());
    return true;
}

void IntroScreenUIController::CloseJoinTableWindow() { HideWindow(UIWindows::JoinTableWindow); }

void IntroScreenUIController::onJoinRoomCodeTextChanged(const std::string& text)
{
    mRoomCode = text;
    // The button shows from four characters on: "123" hides it and "1234" brings it up. Deleting
    // back to three hides it again.
    const bool full = mRoomCode.size() >= 4;
    if (joinTableButton)
        joinTableButton->setActive(full);
}

void IntroScreenUIController::onJoinRoomSubmit()
{
    if (!CheckIfConnectedToInternet(true))
        return;
    // The length is tested here too, so a submission that does not come from the button is held to
    // the same rule.
    if (mRoomCode.size() < 4)
        return;
    TableSettings::current().mTableType = Constants::PRIVATE_TABLE;
    TableSettings::current().mJoinRoomCode = mRoomCode;
    // The stake and the mode are the host's; the table learns them from the room.
    GameModeScreen::loadGameScenes(context());
}

void IntroScreenUIController::ShowSettingsScreen()
{
    ShowScreen(UIScreens::SettingsScreen, {}, false);
    // The language may have been chosen on the splash or changed since the last visit, so the
    // marks are set again each time the screen opens.
    RecolorLanguageButtons();
    showTickMarks();
    if (versionLabel)
        versionLabel->setText("V " + gameData().bundleVersion());
}

// Reads the saved preferences rather than the sound system, so a toggle has to change the
// preference before calling this.
void IntroScreenUIController::showTickMarks()
{
    if (toggleMusicTickMark)
        toggleMusicTickMark->setActive(PlayerPreference::isMusicEnabled());
    if (toggleSFXTickMark)
        toggleSFXTickMark->setActive(PlayerPreference::isSFXEnabled());
}

void IntroScreenUIController::ToggleMusic()
{
    // Without a SoundManager the preference is flipped directly, so the setting can still be
    // changed and the tick mark follows.
    if (SoundManager* sound = SoundManager::instance())
        sound->ToggleMusic();
    else
        PlayerPreference::setIsMusicEnabled(!PlayerPreference::isMusicEnabled());
    showTickMarks();
}

void IntroScreenUIController::ToggleSFX()
{
    if (SoundManager* sound = SoundManager::instance())
        sound->ToggleFX();
    else
        PlayerPreference::setIsSFXEnabled(!PlayerPreference::isSFXEnabled());
    showTickMarks();
}

void IntroScreenUIController::ShowGameRulesWindow() { ShowWindow(UIWindows::GameRulesWindow); }

void IntroScreenUIController::ShowHowToPlayWindow() { ShowWindow(UIWindows::HowToPlayWindow); }

void IntroScreenUIController::ShowFreeRewardWindow()
{
    // Without a wheel the window would have nothing to run, so it does not open at all. Otherwise
    // the wheel is set up again at each opening.
    if (!freeRewardManager)
        return;
    playTap();
    ShowWindow(UIWindows::DailyRewardWindow);
    freeRewardManager->Init();
}

// --- free coins and the launch advertisement --------------------------------

void IntroScreenUIController::setFreeChipsAnimation(bool ready)
{
    if (!freeChipsAnimation)
        return;
    const char* sequence = ready ? FREE_CHIPS_SEQUENCE : DISABLE_FREE_CHIPS_SEQUENCE;
    // Starts the sequence only if it is a different one or has stopped, so repeated ready events
    // do not throw a running animation back to its beginning.
    if (freeChipsAnimation->currentSequence() != sequence || !freeChipsAnimation->isPlaying())
        freeChipsAnimation->play(sequence);
}

void IntroScreenUIController::OnRewardAdLoaded(bool ready)
{
    // Events on other screens can be ignored, because ContinueToMainMenu asks for the ready state
    // itself when the menu appears.
    if (Game::uiScreen() == UIScreens::MainMenuScreen)
        setFreeChipsAnimation(ready);
}

// Runs in three steps, each started from the callback of the one before: the offer, the video, and
// the message whose OK credits the coins. The advertising service is looked up again at each step,
// since time passes between them.
void IntroScreenUIController::ShowRewardAd()
{
    AdvertisingService* ads = IntroServices::current().ads;
    if (!ads || !ads->rewardVideoReady()) {
        setFreeChipsAnimation(false);
        return;
    }
    playTap();
    DialogBox::Show(Game::GetLocTxt(LKeys::FREECOINS),
                    "Watch Video Ad to get " + std::to_string(gameData().rewardAdCoins()) + " coins.", "VIEW", "NO",
                    [this](bool response, bool) {
                        AdvertisingService* a = IntroServices::current().ads;
                        if (!response || !a)
                            return;
                        a->ShowRewardVideo([this](bool completed, int amount) {
                            // A view not watched to the end grants nothing and shows nothing.
                            if (!completed)
                                return;
                            // The amount shown and credited is the one the service reports, not
                            // the configured figure used in the offer. The credit waits until the
                            // player closes this message.
                            DialogBox::Show(Game::GetLocTxt(LKeys::FREECOINS),
                                            Game::GetLocTxt(LKeys::YOUGOT) + " " + std::to_string(amount) + " " +
                                                Game::GetLocTxt(LKeys::COINS),
                                            Game::GetLocTxt(LKeys::OK), [amount](bool, bool didCancel) {
                                                // Closing through the back key adds nothing.
                                                if (didCancel)
                                                    return;
                                                if (AdvertisingService* credit = IntroServices::current().ads)
                                                    credit->CreditReward(amount, {});
                                            });
                            // The video just shown may have used up the one that was loaded, so
                            // the animation is set from a fresh reading.
                            AdvertisingService* now = IntroServices::current().ads;
                            setFreeChipsAnimation(now && now->rewardVideoReady());
                        });
                    });
}

void IntroScreenUIController::OnAppOpenAdLoaded()
{
    AdvertisingService* ads = IntroServices::current().ads;
    if (!ads || !ads->goodTimeToShowAppOpenAd())
        return;
    // Covers the short wait before the advertisement; during it HandleBack ignores the back key.
    DialogBox::ShowLoadingScreen(LAUNCH_AD_TEXT);
    ExtensionUtils::InvokeDelayed(
        *this,
        [] {
            if (AdvertisingService* a = IntroServices::current().ads)
                a->showAppOpenAd();
            // Outside the test above, so the loading screen goes away even if the service has gone
            // in the meantime.
            DialogBox::HideLoadingScreen();
        },
        LAUNCH_AD_DELAY);
}

void IntroScreenUIController::RefreshFreeRewardBadge()
{
    if (freeRewardBadge && freeRewardManager)
        freeRewardBadge->setActive(freeRewardManager->freeSpinIsReady());
}

void IntroScreenUIController::ShowPlayerProfileWindow()
{
    // The second check runs only if the first passes, so a player without a network is not also
    // asked about the login. The three methods below follow the same pattern.
    if (CheckIfConnectedToInternet(true) && CheckIfLoggedInToCurrentSession(true))
        ShowWindow(UIWindows::ProfileWindow);
}

void IntroScreenUIController::ShowAchievementsWindow()
{
    if (CheckIfConnectedToInternet(true) && CheckIfLoggedInToCurrentSession(true))
        ShowWindow(UIWindows::AchievementsWindow);
}

void IntroScreenUIController::ShowLeaderboardWindow()
{
    if (CheckIfConnectedToInternet(true) && CheckIfLoggedInToCurrentSession(true))
        ShowWindow(UIWindows::LeaderboardWindow);
}

void IntroScreenUIController::ShowFriendsWindow()
{
    if (CheckIfConnectedToInternet(true) && CheckIfLoggedInToCurrentSession(true))
        ShowWindow(UIWindows::FriendsWindow);
}

void IntroScreenUIController::ShowUpdateProfileWindow()
{
    if (updateProfilePanel)
        updateProfilePanel->ShowUpdateProfileWindow();
}

void IntroScreenUIController::CloseUpdateProfileWindow()
{
    if (updateProfilePanel)
        updateProfilePanel->CloseUpdateProfileWindow();
}

void IntroScreenUIController::LogOutFromPlayfab()
{
    DialogBox::Show(Game::GetLocTxt(LKeys::ALERT), Game::GetLocTxt(LKeys::AREYOUSURETOLOGOUT),
                    Game::GetLocTxt(LKeys::LOGOUT), Game::GetLocTxt(LKeys::CANCEL), [this](bool response, bool) {
                        if (!response)
                            return;
                        // OnPlayfabSetupComplete takes a name in this field as a sign that the
                        // login came from the guest window, so the old name must not stay behind.
                        if (guestNameInputField)
                            guestNameInputField->setText("");
                        // Cleared before the login screen opens, so the device no longer counts as
                        // logged in from here on.
                        PlayerPreference::setIsLoggedIn(false);
                        // A logged-out player is no longer in the chat, nor tried again.
                        if (PhotonManager* net = PhotonManager::instance())
                            net->StopChat();
                        HideWindow(UIWindows::ProfileWindow, [this] {
                            ShowScreen(
                                UIScreens::LoginScreen, [this] { ShowLoginScreenButtons(); }, false);
                        });
                        // The earlier listener was removed when the last set-up completed. Without
                        // a new one, the next login would never reach the main menu.
                        subscribeSetup();
                    });
}

// --- information and sharing ---------------------------------------------

void IntroScreenUIController::ShowTitleNewsWindow()
{
    if (!CheckIfConnectedToInternet(true))
        return;
    // An online title reads its news from the backend and needs the login for it; an offline
    // title has no backend, so its window says there is no news.
    if (!offlineTitle() && !CheckIfLoggedInToCurrentSession(true))
        return;
    // Cancelling the loading screen hides the news window, and that is how a late answer knows it
    // is no longer wanted.
    DialogBox::ShowLoadingScreen(Game::GetLocTxt(LKeys::FETCHINGNEWS), true,
                                 [this] { HideWindow(UIWindows::TitleNewsWindow); });
    ShowWindow(UIWindows::TitleNewsWindow, [this] {
        // Clears the news of the last opening, which would otherwise show until the new answer
        // arrives.
        if (titleNewsTitleText)
            titleNewsTitleText->setText("");
        if (titleNewsBodyText)
            titleNewsBodyText->setText("");
        // One handler takes the answer from whichever source is used, so success, failure and
        // cancelling are treated the same for all of them.
        auto shown = [this](bool success, const std::string& title, const std::string& body) {
            UIWindow* window = GetWindow(UIWindows::TitleNewsWindow);
            if (!window || !window->IsActive())
                return; // cancelled while fetching
            if (success) {
                if (titleNewsTitleText)
                    titleNewsTitleText->setText(title);
                if (titleNewsBodyText)
                    titleNewsBodyText->setText(body);
                DialogBox::HideLoadingScreen();
                return;
            }
            // The loading screen is removed before the message opens, and closing that message
            // also closes the empty news window.
            DialogBox::HideLoadingScreen();
            DialogBox::Show(Game::GetLocTxt(LKeys::ALERT), Game::GetLocTxt(LKeys::NONEWS), Game::GetLocTxt(LKeys::OK),
                            [this](bool, bool) { HideWindow(UIWindows::TitleNewsWindow); });
        };
        MenuBackend* menu = IntroServices::current().menu;
        PlayFabManager* backend = PlayFabManager::instance();
        // An offline title gets its answer at once, without a fetch, and so does a title with
        // neither a menu service nor a backend. A menu service is preferred to PlayFabManager.
        if (offlineTitle())
            shown(false, {}, {});
        else if (menu)
            menu->FetchTitleNews(shown);
        else if (backend)
            backend->FetchTitleNews(shown);
        else
            shown(false, {}, {});
    });
}

// Terms of use and privacy policy lead to the same page, the configured privacy policy address.
void IntroScreenUIController::ShowTermsOfUse()
{
    if (CheckIfConnectedToInternet(true))
        context().platform().openURL(gameData().privacyPolicyURL());
}

void IntroScreenUIController::ShowPrivacyPolicy() { ShowTermsOfUse(); }

void IntroScreenUIController::ShowFacebookPage()
{
    if (Game::isConnectedToInternet())
        context().platform().openURL(gameData().facebookPageURL());
    IntroServices::IncrementAchievement("likefacebookpage", 1);
}

std::string IntroScreenUIController::shareText(const std::string& gameTitle, const std::string& links)
{
    return "Hi there,\nI want to play " + gameTitle + " with you! \nPlease download and install the game now:\n" +
           links + "\n\nThanks.";
}

void IntroScreenUIController::ShareOnFacebook()
{
    if (!CheckIfConnectedToInternet(true))
        return;
    // Logged when the player asks to share; whether the share is then completed is not known here.
    IntroServices::LogEvent(GameEvents::ShareGame, EventBody("ShareGame", std::string("true")));
    std::string links;
    if (MenuBackend* menu = IntroServices::current().menu)
        links = menu->shareUrlAvailablePlatformsMessage();
    else if (PlayFabManager* backend = PlayFabManager::instance())
        links = backend->shareUrlAvailablePlatformsMessage();
    // Before any title data arrived, the configuration's own store link stands in.
    if (links.empty())
        links = gameData().appShareCurPlatformURL();
    const std::string& title = gameData().gameTitle();
    context().platform().shareText("I want to play " + title + " with you", shareText(title, links));
}

// --- events ---------------------------------------------------------------

void IntroScreenUIController::onEnable()
{
    UIController::onEnable();
    // Guards against a second round of subscriptions, which would overwrite the tokens and leave
    // the first handlers impossible to remove.
    if (mSubscribed)
        return;
    // Makes this controller's context the current one for the static accessors used below.
    ContextScope scope(context());
    mNameToken = PlayerProfile::onPlayerNameUpdatedEvent().add([this](const std::string& n) { OnNameChanged(n); });
    mXPToken = PlayerProfile::onPlayerXPModifiedEvent().add([this](int xp) { OnExperienceChanged(xp); });
    mCoinsToken = Currency::OnPlayerCoinsUpdatedEvent().add([this](int a, int b) { OnCoinsChanged(a, b); });
    // Online and offline balances have separate events, but both end in the same handler and the
    // same label.
    mOfflineCoinsToken = PlayerPreference::OnPlayerOfflineCoinsUpdatedEvent().add(
        [this](int a, int b) { OnCoinsChanged(a, b); });
    if (BackendLogin* backend = IntroServices::current().backend)
        mLoginToken = backend->onLoginEvent.add([this](bool ok) { OnLogin(ok); });
    if (AdvertisingService* ads = IntroServices::current().ads) {
        // Remembered because the two tokens are valid only for this very service; onDisable
        // compares it before removing anything.
        mSubscribedAds = ads;
        mRewardReadyToken = ads->OnRewardAdLoadedEvent.add([this](bool ready) { OnRewardAdLoaded(ready); });
        mAppOpenToken = ads->onAppOpenAdLoaded.add([this] { OnAppOpenAdLoaded(); });
    }
    mSubscribed = true;
}

// Undoes onEnable with the stored tokens. The handlers capture this controller, so any left behind
// would be called after it is gone.
void IntroScreenUIController::onDisable()
{
    UIController::onDisable();
    if (!mSubscribed)
        return;
    // May run while the tree is torn down outside any frame.
    ContextScope scope(context());
    PlayerProfile::onPlayerNameUpdatedEvent().remove(mNameToken);
    PlayerProfile::onPlayerXPModifiedEvent().remove(mXPToken);
    Currency::OnPlayerCoinsUpdatedEvent().remove(mCoinsToken);
    PlayerPreference::OnPlayerOfflineCoinsUpdatedEvent().remove(mOfflineCoinsToken);
    // Uses a lookup that can come back empty, since the services may already have been removed
    // when the scene is torn down.
    if (auto* services = context().find<IntroServices>(); services && services->backend)
        services->backend->onLoginEvent.remove(mLoginToken);
    // The controller lives for the whole run, the scene's controller only as long as its scene.
    if (auto* services = context().find<IntroServices>(); services && services->ads && services->ads == mSubscribedAds) {
        services->ads->OnRewardAdLoadedEvent.remove(mRewardReadyToken);
        services->ads->onAppOpenAdLoaded.remove(mAppOpenToken);
    }
    mSubscribedAds = nullptr;
    // This subscription is made during a login and not in onEnable, so it has a flag of its own
    // and is removed separately.
    unsubscribeSetup();
    mSubscribed = false;
}

} // namespace mindi
