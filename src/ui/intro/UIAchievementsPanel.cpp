/*
 * Fills a recycled list with the player's achievements. Enabling the panel binds the view once,
 * builds fresh records with makeItems from the backend's definitions and progress, and sets the
 * item count; bindRow then hands a record to the UIAchievementItem of a slot. A missing backend or
 * an empty result leads to showError instead, which empties the list and closes the window after
 * the dialog.
 */
#include "ui/intro/UIAchievementsPanel.h"

#include "account/PlayFabManager.h"
#include "config/Game.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"
#include "framework/UIWindow.h"
#include "ui/RecyclingListView.h"
#include "ui/intro/IntroWidgets.h"

#include <algorithm>

namespace mindi {

std::string UIAchievementItem::stepsText(const AchievementData& data)
{
    if (data.completed)
        return Game::GetLocTxt(LKeys::COMPLETED);
    return std::to_string(data.completedSteps) + "/" + std::to_string(data.stepsToComplete);
}

float UIAchievementItem::progress(const AchievementData& data)
{
    // A target of zero or less would make the division meaningless, so the completed flag alone
    // gives a full or an empty bar.
    if (data.stepsToComplete <= 0)
        return data.completed ? 1.0f : 0.0f;
    // The casts avoid integer division: 12 of 25 steps gives 0.48, where integers would give 0. A
    // count above the target, such as 30 of 25, is held to 1.
    return std::clamp(static_cast<float>(data.completedSteps) / static_cast<float>(data.stepsToComplete), 0.0f, 1.0f);
}

void UIAchievementItem::UpdateContent(const AchievementItem& record)
{
    // The row keeps a pointer, not a copy, so it is valid only until the panel's achievements
    // vector is replaced or cleared.
    item = &record;
    const AchievementData& data = record.achievementData;
    if (nameLabel)
        nameLabel->setText(record.achievementTitle);
    if (rewardLabel)
        rewardLabel->setText(std::to_string(record.reward));
    if (icon && !record.icon.empty())
        icon->setImage(record.icon);
    if (completedTick)
        completedTick->setActive(data.completed);
    if (achivementIcon)
        achivementIcon->setActive(!data.completed);
    if (slider)
        slider->setValue(progress(data));
    if (completedSteps)
        completedSteps->setText(stepsText(data));
}

std::vector<AchievementItem> UIAchievementsPanel::makeItems(const std::vector<Achievement>& definitions,
                                                             const std::optional<AchievementsData>& progress)
{
    std::vector<AchievementItem> items;
    if (!progress || definitions.empty())
        return items;
    // A stored document older than the definitions has fewer entries; a newer one more.
    const std::size_t n = std::min(definitions.size(), progress->achievements.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Achievement& d = definitions[i];
        items.emplace_back(progress->achievements[i], d.completionReward, d.icon, d.achievementTitle);
    }
    return items;
}

void UIAchievementsPanel::bindView()
{
    // mBound makes repeated calls from onEnable harmless. It stays false while the view is
    // missing, so a view assigned later is still bound at the next call.
    if (mBound || !achivementsPanelScrollView)
        return;
    mBound = true;
    RecyclingListView* view = achivementsPanelScrollView;
    view->bindRow = [this, view](int slot, int index) {
        Node* row = view->row(slot);
        if (!row || index < 0 || index >= static_cast<int>(achievements.size()))
            return;
        if (auto* r = row->get<UIAchievementItem>())
            r->UpdateContent(achievements[static_cast<std::size_t>(index)]);
    };
}

void UIAchievementsPanel::onEnable()
{
    bindView();
    PlayFabManager* backend = PlayFabManager::instance();
    if (!backend) {
        showError();
        return;
    }
    AchievementsHandler& handler = backend->achievements();
    achievements = makeItems(handler.achievements(), handler.achievementsData());
    if (achievements.empty()) {
        showError();
        return;
    }
    if (achivementsPanelScrollView)
        achivementsPanelScrollView->setItemCount(static_cast<int>(achievements.size()));
}

void UIAchievementsPanel::showError()
{
    // The records go before the count is set to 0, and bindRow's range check keeps a late binding
    // from reading the emptied vector.
    achievements.clear();
    if (achivementsPanelScrollView)
        achivementsPanelScrollView->setItemCount(0);
    // This title uses the friends list's failure text here.
    DialogBox::Show(Game::GetLocTxt(LKeys::ALERT), Game::GetLocTxt(LKeys::GETFRIENDLISTFAILED),
                    Game::GetLocTxt(LKeys::OK), [this](bool, bool) {
                        if (achivementsWindow)
                            achivementsWindow->CloseWindow(false);
                    });
}

} // namespace mindi
