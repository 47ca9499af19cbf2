/*
 * Turns JSON style files into typed style objects and serves them by name. A request enters
 * through an accessor such as button, passes typed and reaches find, which on first use reads the
 * file and hands it to parseStyle; that picks a reader by the "type" field, and readStyles builds
 * one entry per array element. Parsed styles and failures are both kept by name, so a bad file is
 * neither read nor logged again until put supplies a replacement. The skin index later selects the
 * entry to use.
 */
#include "framework/UIStyle.h"

#include "config/Game.h"
#include "config/GameSkins.h"
#include "config/JsonFile.h"
#include "engine/AppContext.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace mindi {

namespace {

using json = nlohmann::json;

// Gives 0 to 15 in either letter case, and -1 for any other character, which parseColor treats as
// a failure.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Field readers: each answers an error naming the field, or leaves the default when absent.
struct EntryReader {
    // Held by reference, so a reader must not outlive the JSON entry it was made for.
    const json& doc;
    std::string where;

    // Puts the entry's place in front of the message, giving for example: styles/panel.json:
    // styles[2]: "radius" must be a number.
    Error fail(const std::string& field, const std::string& what) const
    {
        return Error{where + ": \"" + field + "\" " + what};
    }

    std::optional<Error> color(const char* field, Color& out) const
    {
        if (!doc.contains(field))
            return std::nullopt;
        auto c = parseColor(doc[field]);
        if (!c)
            return fail(field, c.error());
        out = *c;
        return std::nullopt;
    }
    std::optional<Error> text(const char* field, std::string& out) const
    {
        if (!doc.contains(field))
            return std::nullopt;
        if (!doc[field].is_string())
            return fail(field, "must be a text");
        out = doc[field].get<std::string>();
        return std::nullopt;
    }
    template <typename N>
    std::optional<Error> number(const char* field, N& out) const
    {
        if (!doc.contains(field))
            return std::nullopt;
        if (!doc[field].is_number())
            return fail(field, "must be a number");
        // Converting a number the field's type cannot hold is undefined; refuse it instead.
        const double v = doc[field].get<double>();
        // The comparison is made in double, before narrowing. For a 32-bit int field 3000000000 is
        // above 2147483647 and is refused, while 12.7 passes and loses its fraction in the
        // conversion.
        if (!std::isfinite(v) || v < static_cast<double>(std::numeric_limits<N>::lowest()) ||
            v > static_cast<double>(std::numeric_limits<N>::max()))
            return fail(field, "is out of range");
        out = doc[field].get<N>();
        return std::nullopt;
    }
    std::optional<Error> clip(const char* field, AudioClips& out) const
    {
        if (!doc.contains(field))
            return std::nullopt;
        if (!doc[field].is_string())
            return fail(field, "must be the name of a clip such as \"ButtonTap\"");
        std::string name = doc[field].get<std::string>();
        // The search counts up from 0 and stops at Slide, so it relies on the clips being numbered
        // without gaps and on Slide being the last. A clip numbered above it would be reported as
        // unknown.
        for (int i = 0; i <= static_cast<int>(AudioClips::Slide); ++i) {
            if (name == audioClipName(static_cast<AudioClips>(i))) {
                out = static_cast<AudioClips>(i);
                return std::nullopt;
            }
        }
        return fail(field, "names no clip: \"" + name + "\"");
    }
    std::optional<Error> fontStyle(const char* field, FontStyle& out) const
    {
        if (!doc.contains(field))
            return std::nullopt;
        static const std::pair<const char*, FontStyle> NAMES[] = {
            {"Normal", FontStyle::Normal},
            {"Bold", FontStyle::Bold},
            {"Italic", FontStyle::Italic},
            {"BoldAndItalic", FontStyle::BoldAndItalic},
        };
        // A value that is not a string falls through to the same error as an unknown name. Names
        // must match exactly, including case.
        if (doc[field].is_string()) {
            for (auto& [n, s] : NAMES) {
                if (doc[field].get<std::string>() == n) {
                    out = s;
                    return std::nullopt;
                }
            }
        }
        return fail(field, "must be Normal, Bold, Italic or BoldAndItalic");
    }
};

// The field readers return an empty optional for success, so a filled one is the failure. The
// macro then returns from the enclosing function, and the first bad field ends the entry.
#define MINDI_READ(expr)                                                                                               \
    if (auto err = (expr))                                                                                             \
        return *err;

Result<ButtonStyleEntry> readButton(const EntryReader& r)
{
    ButtonStyleEntry e;
    MINDI_READ(r.text("sprite", e.sprite));
    MINDI_READ(r.color("normalColor", e.normalColor));
    MINDI_READ(r.color("disabledColor", e.disabledColor));
    MINDI_READ(r.color("pressedColor", e.pressedColor));
    MINDI_READ(r.number("buttonHeight", e.buttonHeight));
    MINDI_READ(r.number("verticalPivot", e.verticalPivot));
    MINDI_READ(r.clip("buttonTapAudioClip", e.buttonTapAudioClip));
    MINDI_READ(r.color("labelColor", e.labelColor));
    MINDI_READ(r.number("radius", e.radius));
    // Tested after all fields are read, so it covers the default height as well as one given in
    // the file.
    if (e.buttonHeight <= 0)
        return r.fail("buttonHeight", "must be above 0");
    return e;
}

Result<TextStyleEntry> readText(const EntryReader& r)
{
    TextStyleEntry e;
    MINDI_READ(r.color("normalColor", e.normalColor));
    MINDI_READ(r.text("uiFontAsset", e.uiFontAsset));
    MINDI_READ(r.number("fontSize", e.fontSize));
    MINDI_READ(r.fontStyle("fontStyle", e.fontStyle));
    if (e.fontSize <= 0)
        return r.fail("fontSize", "must be above 0");
    return e;
}

Result<ImageStyleEntry> readImage(const EntryReader& r)
{
    ImageStyleEntry e;
    MINDI_READ(r.text("sprite", e.sprite));
    MINDI_READ(r.color("normalColor", e.normalColor));
    return e;
}

Result<FlashStyleEntry> readFlash(const EntryReader& r, const std::string& name, std::size_t index)
{
    // Unlike the other fields, the clip has no default to fall back on, so its absence is an
    // error.
    if (!r.doc.contains("clip"))
        return r.fail("clip", "is missing");
    auto clip = KeyframeClip::fromJson(r.doc["clip"], r.where + " clip");
    if (!clip)
        return Error{clip.error()};
    // Names the clip by style and position: the third entry of a style called "glow" becomes
    // "glow[2]".
    clip->name = name + "[" + std::to_string(index) + "]";
    FlashStyleEntry e;
    // Copies of the entry share this one clip, which is const so that none of them can alter it
    // for the others.
    e.clip = std::make_shared<const KeyframeClip>(std::move(*clip));
    return e;
}

#undef MINDI_READ

// Builds all entries or nothing: the first bad one discards the whole style, so array positions
// always line up with skin indices. An empty array is accepted and gives a style in which
// currentIndex finds no entry.
template <typename Style, typename ReadFn>
Result<std::shared_ptr<UIStyle>> readStyles(const json& array, const std::string& name, ReadFn read)
{
    auto style = std::make_shared<Style>(name);
    std::size_t i = 0;
    for (const auto& entryDoc : array) {
        std::string where = "styles/" + name + ".json: styles[" + std::to_string(i) + "]";
        if (!entryDoc.is_object())
            return Error{where + " is not an object"};
        // The index goes to each reader so that all of them can be called alike; only the flash
        // reader uses it.
        auto entry = read(EntryReader{entryDoc, where}, i);
        if (!entry)
            return Error{entry.error()};
        style->styles.push_back(std::move(*entry));
        ++i;
    }
    return std::shared_ptr<UIStyle>(std::move(style));
}

} // namespace

// Falls back to the first skin when the cleaner flag is set or no skin data is available.
int UIStyle::skinIndex()
{
    if (Game::state().useGameSkinCleaner)
        return 0;
    GameSkins* skins = GameSkinData::gameSkin();
    return skins ? skins->currentSkinIndex() : 0;
}

// There is no fallback to another entry: with two entries and skin index 2 the result is empty.
// Callers must handle that, and the log line appears only when they ask for it.
std::optional<std::size_t> UIStyle::currentIndex(std::size_t count, bool reportMissing) const
{
    int i = skinIndex();
    if (i >= 0 && static_cast<std::size_t>(i) < count)
        return static_cast<std::size_t>(i);
    if (reportMissing)
        Game::Log(mName + " asset does not have all the skin styles. Add more styles to the array", LogType::Error);
    return std::nullopt;
}

Result<Color> parseColor(const json& v)
{
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            // Alpha starts at 255, so a colour written without it is opaque.
            int ch[4] = {0, 0, 0, 255};
            bool ok = true;
            // Each step takes the two digits after position i. For "#ff8000" i runs over 0, 2 and
            // 4, giving 255, 128 and 0; with nine characters a fourth step at 6 fills the alpha.
            for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
                int hi = hexDigit(s[i + 1]);
                int lo = i + 2 < s.size() ? hexDigit(s[i + 2]) : -1;
                if (hi < 0 || lo < 0)
                    ok = false;
                else
                    ch[i / 2] = hi * 16 + lo;
            }
            if (ok)
                return Color::rgb(ch[0], ch[1], ch[2], ch[3]);
        }
    } else if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        // Channels must be JSON integers, so 255.0 is refused even though its value is in range.
        int ch[4] = {0, 0, 0, 255};
        bool ok = true;
        for (std::size_t i = 0; i < v.size(); ++i) {
            // Read wide: a channel of 4294967306 must not wrap round to 10.
            if (!v[i].is_number_integer() || v[i].get<long long>() < 0 || v[i].get<long long>() > 255)
                ok = false;
            else
                ch[i] = static_cast<int>(v[i].get<long long>());
        }
        if (ok)
            return Color::rgb(ch[0], ch[1], ch[2], ch[3]);
    }
    // Wrong lengths, bad digits and channels out of range all end here with one message, to which
    // the field reader adds the place.
    return Error{"must be a colour: \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a] in 0..255"};
}

// Checks the outer shape before choosing a reader, so readStyles can rely on getting an array. The
// name is used for messages and for the style itself, not to find a file.
Result<std::shared_ptr<UIStyle>> parseStyle(const json& doc, const std::string& name)
{
    std::string file = "styles/" + name + ".json";
    if (!doc.is_object())
        return Error{file + ": a style is an object with \"type\" and \"styles\""};
    if (!doc.contains("type") || !doc["type"].is_string())
        return Error{file + ": \"type\" is missing"};
    if (!doc.contains("styles") || !doc["styles"].is_array())
        return Error{file + ": \"styles\" must be an array with one entry per skin"};
    std::string type = doc["type"].get<std::string>();
    const json& array = doc["styles"];
    if (type == "UIButtonStyle")
        return readStyles<UIButtonStyle>(array, name, [](const EntryReader& r, std::size_t) { return readButton(r); });
    if (type == "UITextStyle")
        return readStyles<UITextStyle>(array, name, [](const EntryReader& r, std::size_t) { return readText(r); });
    if (type == "UIImageStyle")
        return readStyles<UIImageStyle>(array, name, [](const EntryReader& r, std::size_t) { return readImage(r); });
    // Entries are read just as for images; only the resulting class differs, and typed tells the
    // two apart by it.
    if (type == "UISpriteRendererStyle")
        return readStyles<UISpriteRendererStyle>(array, name,
                                                 [](const EntryReader& r, std::size_t) { return readImage(r); });
    if (type == "UIFlashStyle")
        return readStyles<UIFlashStyle>(array, name,
                                        [&name](const EntryReader& r, std::size_t i) { return readFlash(r, name, i); });
    return Error{file + ": unknown style type \"" + type + "\""};
}

StyleRegistry& StyleRegistry::current() { return AppContext::require().getOrCreate<StyleRegistry>(); }

std::shared_ptr<const UIStyle> StyleRegistry::find(const std::string& name)
{
    // Loaded styles are tried before recorded errors, because a name can have both: a request for
    // the wrong type records an error but leaves the style usable.
    if (auto it = mStyles.find(name); it != mStyles.end())
        return it->second;
    // The failure was logged when it was recorded, so repeated requests stay quiet and do not
    // touch the file.
    if (mErrors.count(name))
        return nullptr;
    std::string file = "styles/" + name + ".json";
    auto fail = [&](std::string why) -> std::shared_ptr<const UIStyle> {
        // Logged first, since the next line moves the text away.
        Game::Log(why, LogType::Error);
        mErrors[name] = std::move(why);
        return nullptr;
    };
    AppContext* ctx = AppContext::current();
    // Nothing is recorded here, so a later call with a context can still load the style.
    if (!ctx)
        return nullptr;
    auto text = ctx->assets().readText(file);
    if (!text)
        return fail(file + ": " + text.error());
    auto doc = parseJsonText(*text, file);
    if (!doc)
        return fail(doc.error());
    auto style = parseStyle(*doc, name);
    if (!style)
        return fail(style.error());
    mStyles[name] = *style;
    return *style;
}

// Narrows the style from find to the class the caller wants. A mismatch gives null, yet the style
// stays stored, so asking with the right type still works.
template <typename T>
std::shared_ptr<const T> StyleRegistry::typed(const std::string& name, const char* wanted)
{
    auto style = find(name);
    if (!style)
        return nullptr;
    auto typedStyle = std::dynamic_pointer_cast<const T>(style);
    if (!typedStyle) {
        std::string why = "styles/" + name + ".json: is a " + style->typeName() + ", not a " + wanted;
        // Logs only when the name has no error yet, which keeps a request repeated every frame
        // from flooding the log. The stored text is replaced each time with the latest mismatch.
        if (!mErrors.count(name))
            Game::Log(why, LogType::Error);
        mErrors[name] = why;
    }
    return typedStyle;
}

std::shared_ptr<const UIButtonStyle> StyleRegistry::button(const std::string& name)
{
    return typed<UIButtonStyle>(name, "UIButtonStyle");
}
std::shared_ptr<const UITextStyle> StyleRegistry::text(const std::string& name)
{
    return typed<UITextStyle>(name, "UITextStyle");
}
std::shared_ptr<const UIImageStyle> StyleRegistry::image(const std::string& name)
{
    return typed<UIImageStyle>(name, "UIImageStyle");
}
std::shared_ptr<const UISpriteRendererStyle> StyleRegistry::spriteRenderer(const std::string& name)
{
    return typed<UISpriteRendererStyle>(name, "UISpriteRendererStyle");
}
std::shared_ptr<const UIFlashStyle> StyleRegistry::flash(const std::string& name)
{
    return typed<UIFlashStyle>(name, "UIFlashStyle");
}

// Adds or replaces a style without reading a file; the pointer must not be null. Clearing the old
// error keeps lastError from reporting a failure that no longer applies. Code still holding the
// previous style keeps that object alive and does not see the new one.
void StyleRegistry::put(std::shared_ptr<UIStyle> style)
{
    std::string name = style->name();
    mErrors.erase(name);
    mStyles[name] = std::move(style);
}

// An empty result means no error is recorded, which is also the answer for a name never requested.
std::string StyleRegistry::lastError(const std::string& name) const
{
    auto it = mErrors.find(name);
    return it == mErrors.end() ? std::string{} : it->second;
}

} // namespace mindi
