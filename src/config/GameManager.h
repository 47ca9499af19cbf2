// The object that lives from the first scene to the end of the run: it counts launches and
// silences the engine's log. It holds no pointers to the scene controllers above it: a part
// that must reach one goes through an interface of its own layer that the controller installs
// when it starts (the table reaches the game scene's interface through TableHud). The first
// GameManager of a device keeps itself across scene loads; the copy that comes with loading
// the first scene again removes itself at once, so a run counts as one launch however often
// that scene is loaded.
#pragma once

#include "engine/Node.h"

namespace mindi {

class GameManager : public Component {
public:
    // The device's live instance, or null.
    static GameManager* instance();

    // Diagnostics asked for on the command line (--log) survive the start-up; otherwise the
    // engine's log is switched off for the rest of the run. Process-wide, like the log itself.
    static void keepEngineLog(bool keep);

protected:
    void awake() override;
    void onDestroy() override;
};

} // namespace mindi
