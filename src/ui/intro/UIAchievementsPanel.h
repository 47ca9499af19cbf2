// The achievements window: one row per achievement of the title with its picture, title, coin
// reward, a bar of the steps done and either the steps ("12/25") or "Completed" with a tick.
// Rows pair the i-th progress entry with the i-th definition, as the progress document keeps
// the definitions' order. Without progress or definitions the window says it cannot list them
// and closes.
#pragma once

#include "account/AchievementsHandler.h"
#include "engine/Drawables.h"

#include <string>
#include <vector>

namespace mindi {

class LevelSlider;
class RecyclingListView;
class UIWindow;

// One row's record.
struct AchievementItem {
    int reward = 0;
    std::string icon;
    AchievementData achievementData;
    std::string achievementTitle;

    AchievementItem() = default;
    AchievementItem(AchievementData data, int reward, std::string icon, std::string title)
        : reward(reward), icon(std::move(icon)), achievementData(std::move(data)), achievementTitle(std::move(title))
    {}
};

class UIAchievementItem : public Component {
public:
    Label* nameLabel = nullptr;
    Label* rewardLabel = nullptr;
    Label* completedSteps = nullptr;
    Sprite* icon = nullptr;
    Node* completedTick = nullptr;
    Node* achivementIcon = nullptr;
    LevelSlider* slider = nullptr;
    const AchievementItem* item = nullptr;

    void UpdateContent(const AchievementItem& record);
    // "12/25", or the text of COMPLETED.
    static std::string stepsText(const AchievementData& data);
    // Steps done as a share of the target, 0 to 1.
    static float progress(const AchievementData& data);
};

class UIAchievementsPanel : public Component {
public:
    UIWindow* achivementsWindow = nullptr;
    RecyclingListView* achivementsPanelScrollView = nullptr;
    std::vector<AchievementItem> achievements;

    // The rows from the definitions and the progress; empty when either is missing.
    static std::vector<AchievementItem> makeItems(const std::vector<Achievement>& definitions,
                                                  const std::optional<AchievementsData>& progress);
    void bindView();

protected:
    void onEnable() override;

private:
    void showError();
    bool mBound = false;
};

} // namespace mindi
