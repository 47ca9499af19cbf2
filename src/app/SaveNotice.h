// Tells the player, once, what kept their saved game from being read or written: a one-button
// dialog in whichever scene is showing, as soon as its dialog layer is free. The problems come
// from the preferences, which have already logged them.
#pragma once

#include "config/PlayerPreference.h"
#include "engine/Node.h"

#include <optional>
#include <string>

namespace mindi {

class SaveNotice : public Component {
public:
    // The dialog's text for a problem, in the current language.
    static std::string bodyText(const SaveProblem& problem);

protected:
    void awake() override;
    void update(double dt) override;
    void onDestroy() override;

private:
    std::optional<SaveProblem> mWaiting;
};

} // namespace mindi
