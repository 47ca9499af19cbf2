/*
 * Turns JSON clips into checked keyframe tracks and poses nodes from them. play selects a sequence
 * and notes the scheduler's time; each update converts the time since then into a position in the
 * sequence, and sample hands the tracks to sampleTrack, which writes to the target nodes. The
 * player remembers its sequence by name and looks it up in the clip at each use, so the clip and
 * the name have to change together. The sampling code relies on keys being in time order, which
 * fromJson enforces.
 */
#include "framework/KeyframePlayer.h"

#include "engine/AppContext.h"
#include "engine/Drawables.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace mindi {

namespace {

struct NamedEase {
    std::string_view name;
    Ease ease;
};

// The ease names a clip may use. They are matched exactly, including case, and fromJson rejects a
// name that is not listed.
constexpr NamedEase EASES[] = {
    {"Linear", Ease::Linear},         {"InQuad", Ease::InQuad},     {"OutQuad", Ease::OutQuad},
    {"InOutQuad", Ease::InOutQuad},   {"InCubic", Ease::InCubic},   {"OutCubic", Ease::OutCubic},
    {"InOutCubic", Ease::InOutCubic}, {"InQuint", Ease::InQuint},   {"OutQuint", Ease::OutQuint},
    {"InOutQuint", Ease::InOutQuint}, {"InSine", Ease::InSine},     {"OutSine", Ease::OutSine},
    {"InOutSine", Ease::InOutSine},   {"InCirc", Ease::InCirc},     {"OutCirc", Ease::OutCirc},
    {"InOutCirc", Ease::InOutCirc},   {"InBack", Ease::InBack},     {"OutBack", Ease::OutBack},
    {"InOutBack", Ease::InOutBack},   {"InBounce", Ease::InBounce}, {"OutBounce", Ease::OutBounce},
    {"InExpo", Ease::InExpo},         {"OutExpo", Ease::OutExpo},   {"SmootherStep", Ease::SmootherStep},
};

struct NamedProperty {
    std::string_view name;
    KeyProperty property;
};

constexpr NamedProperty PROPERTIES[] = {
    {"x", KeyProperty::X},           {"y", KeyProperty::Y},           {"scale", KeyProperty::Scale},
    {"scaleX", KeyProperty::ScaleX}, {"scaleY", KeyProperty::ScaleY}, {"rotation", KeyProperty::Rotation},
    {"alpha", KeyProperty::Alpha},   {"image", KeyProperty::Image},
};

// Position and scale are set as pairs, so a single-axis property reads the other axis back from
// the node. That lets separate x and y tracks move one node together. Tracks are applied in list
// order, so a "scale" track overwrites a "scaleX" track listed before it.
void apply(Node& n, KeyProperty p, float v)
{
    switch (p) {
    case KeyProperty::X: n.setPosition({v, n.position().y}); break;
    case KeyProperty::Y: n.setPosition({n.position().x, v}); break;
    case KeyProperty::Scale: n.setScale({v, v}); break;
    case KeyProperty::ScaleX: n.setScale({v, n.scale().y}); break;
    case KeyProperty::ScaleY: n.setScale({n.scale().x, v}); break;
    case KeyProperty::Rotation: n.setRotation(v); break;
    case KeyProperty::Alpha: n.setAlpha(v); break;
    // Images carry no number; sampleTrack deals with them before it gets here.
    case KeyProperty::Image: break;
    }
}

void sampleTrack(Node& n, const KeyTrack& track, double t)
{
    const auto& keys = track.keys;
    if (keys.empty())
        return;
    if (track.property == KeyProperty::Image) {
        // Frames switch at their key time.
        const Keyframe* shown = &keys.front();
        // The last key not later than t wins. Before the first key's time the first image is
        // shown, and of two keys with equal times the later one in the list counts.
        for (const auto& k : keys)
            if (k.time <= t)
                shown = &k;
        if (auto s = n.get<Sprite>())
            s->setImage(shown->image);
        return;
    }
    // The first value holds until its key time, so a track that starts late still poses its node
    // from the beginning.
    if (t <= keys.front().time) {
        apply(n, track.property, keys.front().value);
        return;
    }
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const Keyframe& a = keys[i - 1];
        const Keyframe& b = keys[i];
        // The first key later than t ends the segment in use. With keys (0, 0) and (2, 10) and t =
        // 0.5, f is 0.25 and a linear ease gives 2.5. Two keys at the same time make a jump: no t
        // falls between them, so the value goes straight to the later one.
        if (t < b.time) {
            double span = b.time - a.time;
            float f = span > 0 ? static_cast<float>((t - a.time) / span) : 1.0f;
            apply(n, track.property, lerp(a.value, b.value, applyEase(b.ease, f)));
            return;
        }
    }
    // Past the last key the track holds its final value while longer tracks of the sequence go on.
    apply(n, track.property, keys.back().value);
}

} // namespace

// The end time of the longest track: tracks ending at 0.5 and 1.2 give 1.2. Looking at the last
// key is enough because keys are in time order. Without any keys the result is 0.
double KeySequence::length() const
{
    double len = 0;
    for (const auto& t : tracks)
        if (!t.keys.empty())
            len = std::max(len, t.keys.back().time);
    return len;
}

const KeySequence* KeyframeClip::find(std::string_view sequence) const
{
    for (const auto& s : sequences)
        if (s.name == sequence)
            return &s;
    return nullptr;
}

// Stops at the first problem and returns an error instead of a partly filled clip. Messages are
// built up from the source, the sequence name and the track number, so a mistake can be found in
// the file.
Result<KeyframeClip> KeyframeClip::fromJson(const nlohmann::json& doc, std::string_view source)
{
    auto fail = [&](const std::string& what) { return Error{std::string(source) + ": " + what}; };
    KeyframeClip clip;
    if (!doc.is_object() || !doc.contains("sequences") || !doc["sequences"].is_object())
        return fail("a clip needs an object \"sequences\"");
    for (const auto& [name, seqDoc] : doc["sequences"].items()) {
        std::string where = "sequence \"" + name + "\"";
        if (!seqDoc.is_object())
            return fail(where + " is not an object");
        KeySequence seq;
        seq.name = name;
        if (seqDoc.contains("loop")) {
            if (!seqDoc["loop"].is_boolean())
                return fail(where + ": \"loop\" must be true or false");
            seq.loop = seqDoc["loop"].get<bool>();
        }
        if (!seqDoc.contains("tracks") || !seqDoc["tracks"].is_array())
            return fail(where + " needs an array \"tracks\"");
        // Counted from 0 in error messages, matching the position in the JSON array.
        int trackIndex = 0;
        for (const auto& trDoc : seqDoc["tracks"]) {
            std::string tw = where + ", track " + std::to_string(trackIndex++);
            if (!trDoc.is_object())
                return fail(tw + " is not an object");
            KeyTrack track;
            if (trDoc.contains("target")) {
                if (!trDoc["target"].is_string())
                    return fail(tw + ": \"target\" must be a text");
                track.target = trDoc["target"].get<std::string>();
            }
            if (!trDoc.contains("property") || !trDoc["property"].is_string())
                return fail(tw + " needs a \"property\"");
            std::string prop = trDoc["property"].get<std::string>();
            auto p = std::find_if(std::begin(PROPERTIES), std::end(PROPERTIES),
                                  [&](const NamedProperty& np) { return np.name == prop; });
            if (p == std::end(PROPERTIES))
                return fail(tw + ": unknown property \"" + prop + "\"");
            track.property = p->property;
            if (!trDoc.contains("keys") || !trDoc["keys"].is_array() || trDoc["keys"].empty())
                return fail(tw + " needs a non-empty array \"keys\"");
            double lastTime = -1;
            for (const auto& kDoc : trDoc["keys"]) {
                bool image = track.property == KeyProperty::Image;
                // The order of these tests matters: the array type and its size are checked before
                // elements are indexed. The second element is a text for image tracks and a number
                // for the others.
                if (!kDoc.is_array() || kDoc.size() < 2 || kDoc.size() > 3 || !kDoc[0].is_number() ||
                    (image ? !kDoc[1].is_string() : !kDoc[1].is_number()))
                    return fail(tw + ": a key is [time, " + std::string(image ? "image" : "value") + ", \"Ease\"?]");
                Keyframe k;
                k.time = kDoc[0].get<double>();
                // Equal times are accepted, since they express a jump; going back in time is
                // refused because sampleTrack and length depend on the order.
                if (k.time < lastTime)
                    return fail(tw + ": keys must be in time order");
                lastTime = k.time;
                if (image)
                    k.image = kDoc[1].get<std::string>();
                else
                    k.value = kDoc[1].get<float>();
                // Without a third element the key keeps the default linear ease.
                if (kDoc.size() == 3) {
                    if (!kDoc[2].is_string())
                        return fail(tw + ": an ease is a name such as \"OutCirc\"");
                    std::string easeName = kDoc[2].get<std::string>();
                    auto e = std::find_if(std::begin(EASES), std::end(EASES),
                                          [&](const NamedEase& ne) { return ne.name == easeName; });
                    if (e == std::end(EASES))
                        return fail(tw + ": unknown ease \"" + easeName + "\"");
                    k.ease = e->ease;
                }
                track.keys.push_back(std::move(k));
            }
            seq.tracks.push_back(std::move(track));
        }
        clip.sequences.push_back(std::move(seq));
    }
    return clip;
}

void KeyframePlayer::setClip(ClipRef clip)
{
    mClip = std::move(clip);
    // The old name may not exist in the new clip, so playback ends and the name is cleared. The
    // nodes keep their present pose until a sequence is selected.
    mPlaying = false;
    mCurrent.clear();
}

const KeySequence* KeyframePlayer::current() const
{
    return mClip && !mCurrent.empty() ? mClip->find(mCurrent) : nullptr;
}

bool KeyframePlayer::select(std::string_view sequence)
{
    // An unknown name changes nothing: the sequence that was current stays so, and goes on playing
    // if it was.
    if (!mClip || !mClip->find(sequence))
        return false;
    mCurrent = std::string(sequence);
    mPlaying = false;
    sample(0);
    return true;
}

bool KeyframePlayer::play(std::string_view sequence)
{
    if (!select(sequence))
        return false;
    mPlaying = true;
    // Only the start time is stored. Update works from the difference to the present time rather
    // than adding up frame steps, so uneven frames cause no drift. Playing the current sequence
    // again restarts it.
    mStartedAt = context().scheduler().now();
    return true;
}

void KeyframePlayer::stop() { mPlaying = false; }

void KeyframePlayer::jumpToEnd()
{
    // This path does not raise onSequenceEnd; only update does, so a caller that skips to the end
    // must do any follow-up work itself.
    if (const KeySequence* seq = current())
        sample(seq->length());
    mPlaying = false;
}

void KeyframePlayer::sample(double time)
{
    const KeySequence* seq = current();
    if (!seq)
        return;
    for (const auto& track : seq->tracks) {
        // The path is resolved at each sample, so nodes added or replaced later are picked up. A
        // track whose target is not found is skipped and the others still apply.
        Node* target = track.target.empty() ? &node() : node().find(track.target);
        if (target)
            sampleTrack(*target, track, time);
    }
}

void KeyframePlayer::update(double)
{
    if (!mPlaying)
        return;
    const KeySequence* seq = current();
    if (!seq) {
        mPlaying = false;
        return;
    }
    double t = context().scheduler().now() - mStartedAt;
    double len = seq->length();
    // With a length of 1, a time of 2.5 samples at 0.5. The length check keeps fmod from dividing
    // by zero, which would give NaN; a looping sequence of length 0 is therefore treated as ended
    // below.
    if (seq->loop && len > 0) {
        sample(std::fmod(t, len));
        return;
    }
    if (t >= len) {
        // Samples at exactly the end, since a frame usually lands past it and the last keys must
        // still be shown.
        sample(len);
        // Cleared before the event is raised, so that a handler can start another sequence without
        // having it stopped again here.
        mPlaying = false;
        onSequenceEnd.raise(mCurrent);
        return;
    }
    sample(t);
}

} // namespace mindi
