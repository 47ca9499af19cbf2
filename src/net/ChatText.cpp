/*
 * Converts chat text to and from the forms it travels in. Room lines are written as JSON and read
 * by trying a strict parse first, then a small hand reader that accepts unquoted keys and values;
 * both give a list of string pairs from which the wanted members are picked. Text that neither can
 * read gives an empty optional, not an exception. Cleaning typed input and splitting private
 * messages are separate, stateless helpers.
 */
#include "net/ChatText.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace mindi::chattext {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A small hand reader for the loose form; pos walks the text.
struct Loose {
    std::string_view s;
    std::size_t pos = 0;

    void skip()
    {
        while (pos < s.size() && isBlank(s[pos]))
            ++pos;
    }
    bool eat(char c)
    {
        skip();
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // A quoted string with JSON-like escapes (\uXXXX kept as written when it is not ASCII).
    std::optional<std::string> quoted()
    {
        std::string out;
        ++pos; // opening quote
        while (pos < s.size()) {
            char c = s[pos++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            // A backslash as the last character leaves the string unterminated, so the whole text
            // is refused.
            if (pos >= s.size())
                return std::nullopt;
            char e = s[pos++];
            switch (e) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            default: out.push_back(e); break;
            }
        }
        return std::nullopt;
    }
    // A bare token up to one of `stops`.
    std::string bare(std::string_view stops)
    {
        // The stop character is not consumed; the caller eats it and so learns which one ended the
        // token.
        std::size_t start = pos;
        while (pos < s.size() && stops.find(s[pos]) == std::string_view::npos)
            ++pos;
        return std::string(trim(s.substr(start, pos - start)));
    }
    std::optional<std::string> value(std::string_view stops)
    {
        skip();
        if (pos < s.size() && s[pos] == '"')
            return quoted();
        return bare(stops);
    }
};

std::optional<std::vector<std::pair<std::string, std::string>>> readStrict(std::string_view text)
{
    // The last argument turns exceptions off, so bad input comes back as a discarded value.
    auto doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> out;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        // Other values are kept as their JSON text, so the number 5 becomes "5". Nulls are left
        // out and read as absent.
        if (it->is_string())
            out.emplace_back(it.key(), it->get<std::string>());
        else if (!it->is_null())
            out.emplace_back(it.key(), it->dump());
    }
    return out;
}

} // namespace

std::string cleanTyped(std::string_view typed)
{
    std::string out;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // the test. "é hi" loses both bytes of the first letter and ends as "hi".
    for (char c : trim(typed))
        if (static_cast<unsigned char>(c) < 0x80)
            out.push_back(c);
    // Removing characters may leave blanks at the ends.
    return std::string(trim(out));
}

std::string writeRoomLine(const std::string& name, const std::string& message)
{
    nlohmann::json doc = {{"name", name}, {"message", message}};
    // Invalid UTF-8 is replaced, where the default handler would throw; -1 keeps the object on one
    // line.
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<std::pair<std::string, std::string>>> readLooseObject(std::string_view text)
{
    if (auto strict = readStrict(text))
        return strict;
    // {name:Ann, message:hi there} gives Ann and "hi there". A comma inside a bare value ends it,
    // so {message:hi, you} is refused: "you" has no colon after it.
    Loose r{text};
    if (!r.eat('{'))
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> out;
    if (r.eat('}'))
        return out;
    for (;;) {
        auto key = r.value(":,}");
        if (!key || !r.eat(':'))
            return std::nullopt;
        auto value = r.value(",}");
        if (!value)
            return std::nullopt;
        out.emplace_back(std::move(*key), std::move(*value));
        if (r.eat(','))
            continue;
        if (r.eat('}'))
            break;
        return std::nullopt;
    }
    // Only blanks may follow the closing brace.
    r.skip();
    if (r.pos != text.size())
        return std::nullopt;
    return out;
}

std::string member(const std::vector<std::pair<std::string, std::string>>& object, std::string_view key)
{
    // The loose form keeps duplicate keys, and the first one wins here.
    for (const auto& [k, v] : object)
        if (k == key)
            return v;
    return {};
}

std::optional<RoomLine> readRoomLine(std::string_view text)
{
    auto object = readLooseObject(text);
    if (!object)
        return std::nullopt;
    return RoomLine{member(*object, "name"), member(*object, "message")};
}

std::vector<std::string> splitPrivate(std::string_view text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = text.find('|', start);
        // Empty pieces are kept: "hi||x" gives "hi", "" and "x", and empty text gives one empty
        // piece.
        pieces.emplace_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos)
            return pieces;
        start = bar + 1;
    }
}

} // namespace mindi::chattext
