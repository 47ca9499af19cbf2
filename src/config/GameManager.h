// The object that lives from the first scene to the end of the run: it counts launches,
// silences the engine's log and lets every part reach the two scene controllers. The first
// GameManager of a device keeps itself across scene loads; the copy that comes with loading
// the first scene again removes itself at once, so a run counts as one launch however often
// that scene is loaded.
#pragma once

#include "engine/Node.h"

namespace mindi {

class GameSceneUIController;
class IntroScreenUIController;

class GameManager : public Component {
public:
    // The device's live instance, or null.
    static GameManager* instance();

    // Set by each controller when it starts.
    GameSceneUIController* gameSceneUIController = nullptr;
    IntroScreenUIController* introScreenUIController = nullptr;

    // Diagnostics asked for on the command line (--log) survive the start-up; otherwise the
    // engine's log is switched off for the rest of the run. Process-wide, like the log itself.
    static void keepEngineLog(bool keep);

protected:
    void awake() override;
    void onDestroy() override;
};

} // namespace mindi
