// The house advertisement's window: one picture of another of the maker's games, a button
// that opens its link and a close button that sends the card up and the button down while the
// window fades, then puts the window away.
#pragma once

#include "engine/Drawables.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Node.h"
#include "protocol/Analytics.h"

#include <functional>

#include <string>

namespace mindi {

class UIButton;

class UIKiteAdsPanel : public Component {
public:
    static constexpr double TWEENINTIME = 0.5;

    Node* panel = nullptr;
    Node* dialog = nullptr;
    Node* visitStoreButton = nullptr;
    Node* closeStoreButton = nullptr;
    Sprite* adBannerImage = nullptr;
    UIButton* checkOutButton = nullptr;
    UIButton* closeButton = nullptr;
    Vec2 visitStoreButtonInitPos;
    Vec2 dialogInitPos;
    // The panel's own link; empty while whoever opened the window handles the check-out.
    std::string downloadURL;
    // Records the visit (the scene wires the analytics service in).
    std::function<void(GameEvents, const EventBody&)> logEvent;

    void OnCheckOut();
    void OnClose();

protected:
    void onEnable() override;

private:
    bool mBound = false;
};

} // namespace mindi
