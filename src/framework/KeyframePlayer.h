// Our small vector-animation player. A clip holds named sequences; a sequence holds tracks,
// each animating one property (position, scale, rotation, alpha, or the image of a sprite)
// of the player's node or of a node below it through a list of keyframes. The player samples
// the playing sequence from the scheduler's time each frame, so it replays identically at
// any frame rate, and it can jump a sequence straight to its end.
#pragma once

#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/Result.h"
#include "engine/Tween.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mindi {

enum class KeyProperty { X, Y, Scale, ScaleX, ScaleY, Rotation, Alpha, Image };

struct Keyframe {
    double time = 0;
    float value = 0;
    std::string image;        // Image tracks only
    Ease ease = Ease::Linear; // curve of the segment that ends at this key
};

struct KeyTrack {
    std::string target; // path below the player's node; empty for the node itself
    KeyProperty property = KeyProperty::Alpha;
    std::vector<Keyframe> keys; // in time order
};

struct KeySequence {
    std::string name;
    bool loop = false;
    std::vector<KeyTrack> tracks;
    double length() const;
};

struct KeyframeClip {
    std::string name;
    std::vector<KeySequence> sequences;

    const KeySequence* find(std::string_view sequence) const;

    // {"sequences": {"Name": {"loop": bool, "tracks": [{"target": "", "property": "alpha",
    //   "keys": [[time, value, "Ease"?], ...]}]}}}; `source` names the file in errors.
    static Result<KeyframeClip> fromJson(const nlohmann::json& doc, std::string_view source);
};

using ClipRef = std::shared_ptr<const KeyframeClip>;

class KeyframePlayer : public Component {
public:
    KeyframePlayer() = default;
    explicit KeyframePlayer(ClipRef clip) : mClip(std::move(clip)) {}

    const ClipRef& clip() const { return mClip; }
    void setClip(ClipRef clip);

    // Starts the sequence from its first frame; false when the clip has no such sequence.
    bool play(std::string_view sequence);
    // Makes the sequence current without running it; the nodes show its first frame.
    bool select(std::string_view sequence);
    void stop();
    // Shows the last frame of the current sequence and stops.
    void jumpToEnd();

    bool isPlaying() const { return mPlaying; }
    const std::string& currentSequence() const { return mCurrent; }
    // Raised when a sequence that does not loop reaches its end.
    Event<std::string> onSequenceEnd;

    // Applies the current sequence at `time` seconds into it.
    void sample(double time);

protected:
    void update(double dt) override;

private:
    const KeySequence* current() const;

    ClipRef mClip;
    std::string mCurrent;
    bool mPlaying = false;
    double mStartedAt = 0;
};

} // namespace mindi
