// The first scene of a run ("BootScene"): when created it switches the engine's log off for
// the rest of the run (unless diagnostics were asked for), and after loadDelay seconds it
// loads the intro scene.
#pragma once

#include "engine/Node.h"

namespace mindi {

inline constexpr const char* BOOT_SCENE = "BootScene";

class UIBootScene : public Component {
public:
    explicit UIBootScene(double delay = 1.0, bool keepEngineLog = false)
        : loadDelay(delay), mKeepEngineLog(keepEngineLog)
    {}

    double loadDelay = 1.0;

protected:
    void awake() override;
    void start() override;

private:
    bool mKeepEngineLog;
};

// Builds the boot scene under `root`: a felt backdrop with the logo, and the UIBootScene.
// With keepEngineLog the diagnostics asked for on the command line stay on.
void buildBootScene(Node& root, bool keepEngineLog = false);

} // namespace mindi
