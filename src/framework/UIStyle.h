// Style assets: the look of buttons, texts, images, sprites and animations, one entry per
// skin so one build can carry several visual skins. A style answers the entry of the skin in
// use (skin 0 while the skin cleaner is on), or nothing when the asset has fewer entries than
// that index.
//
// Styles are JSON files, assets/styles/<Name>.json:
//   {"type": "UIButtonStyle", "styles": [ {entry of skin 0}, {entry of skin 1}, ... ]}
// Colours are "#rrggbb", "#rrggbbaa" or [r, g, b(, a)] in 0..255. StyleRegistry loads each
// file once per device and reports a broken one (file and line) instead of failing.
#pragma once

#include "engine/Math.h"
#include "engine/Result.h"
#include "framework/KeyframePlayer.h"
#include "services/AudioClips.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mindi {

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

class UIStyle {
public:
    explicit UIStyle(std::string name) : mName(std::move(name)) {}
    virtual ~UIStyle() = default;

    // The asset's name ("ButtonStyle_Primary").
    const std::string& name() const { return mName; }
    virtual const char* typeName() const = 0;
    virtual std::size_t styleCount() const = 0;

    // Index of the skin in use: 0 with the skin cleaner, otherwise the skin list's index.
    static int skinIndex();

protected:
    // Position of the current entry in an array of `count`, or nothing. With `reportMissing`
    // a missing entry is logged as an error naming the asset.
    std::optional<std::size_t> currentIndex(std::size_t count, bool reportMissing) const;

private:
    std::string mName;
};

template <typename Entry, bool ReportMissing>
class UIStyleOf : public UIStyle {
public:
    using UIStyle::UIStyle;
    std::vector<Entry> styles;

    std::size_t styleCount() const override { return styles.size(); }
    const Entry* currentStyle() const
    {
        auto i = currentIndex(styles.size(), ReportMissing);
        return i ? &styles[*i] : nullptr;
    }
};

struct ButtonStyleEntry {
    std::string sprite; // empty: the themed rounded face is drawn instead of an image
    Color normalColor = Color::white();
    Color disabledColor = Color::rgb(150, 150, 150);
    Color pressedColor = Color::white();
    int buttonHeight = 72;
    float verticalPivot = 0.5f;
    AudioClips buttonTapAudioClip = AudioClips::ButtonTap;
    // The face's look beyond the tint.
    Color labelColor = Color::black();
    float radius = 18;
};

struct TextStyleEntry {
    Color normalColor = Color::black();
    std::string uiFontAsset;
    float fontSize = 28;
    FontStyle fontStyle = FontStyle::Normal;
};

struct ImageStyleEntry {
    std::string sprite;
    Color normalColor = Color::white();
};

struct FlashStyleEntry {
    ClipRef clip;
};

class UIButtonStyle final : public UIStyleOf<ButtonStyleEntry, false> {
public:
    using UIStyleOf::UIStyleOf;
    const char* typeName() const override { return "UIButtonStyle"; }
};

class UITextStyle final : public UIStyleOf<TextStyleEntry, false> {
public:
    using UIStyleOf::UIStyleOf;
    const char* typeName() const override { return "UITextStyle"; }
};

class UIImageStyle final : public UIStyleOf<ImageStyleEntry, false> {
public:
    using UIStyleOf::UIStyleOf;
    const char* typeName() const override { return "UIImageStyle"; }
};

class UISpriteRendererStyle final : public UIStyleOf<ImageStyleEntry, true> {
public:
    using UIStyleOf::UIStyleOf;
    const char* typeName() const override { return "UISpriteRendererStyle"; }
};

class UIFlashStyle final : public UIStyleOf<FlashStyleEntry, true> {
public:
    using UIStyleOf::UIStyleOf;
    const char* typeName() const override { return "UIFlashStyle"; }
};

// Reads a style from its JSON document; `name` is the asset name, used in messages.
Result<std::shared_ptr<UIStyle>> parseStyle(const nlohmann::json& doc, const std::string& name);
// A colour value of a style file.
Result<Color> parseColor(const nlohmann::json& value);

// The device's style assets, loaded on first request and kept.
class StyleRegistry {
public:
    // The registry of the current device.
    static StyleRegistry& current();

    // Null when the file is missing, broken or of another type; the reason is logged once.
    std::shared_ptr<const UIButtonStyle> button(const std::string& name);
    std::shared_ptr<const UITextStyle> text(const std::string& name);
    std::shared_ptr<const UIImageStyle> image(const std::string& name);
    std::shared_ptr<const UISpriteRendererStyle> spriteRenderer(const std::string& name);
    std::shared_ptr<const UIFlashStyle> flash(const std::string& name);

    // Any style by name (null as above).
    std::shared_ptr<const UIStyle> find(const std::string& name);
    // Puts a style in place of its file (tests, generated styles).
    void put(std::shared_ptr<UIStyle> style);
    // Why the last failed load of `name` failed, empty when it did not.
    std::string lastError(const std::string& name) const;

private:
    template <typename T>
    std::shared_ptr<const T> typed(const std::string& name, const char* wanted);

    std::map<std::string, std::shared_ptr<UIStyle>, std::less<>> mStyles;
    std::map<std::string, std::string, std::less<>> mErrors;
};

} // namespace mindi
