/*
 * Holds typed values in a map and carries them to and from a JSON file in which each entry names
 * its type. load() reads the text, parse() sorts it into values and skipped entries, and a file
 * that fails as a whole goes through setAsideAfter(), as does one the owner rejects. That step may
 * set mRefused, which save() checks before writing and which load() does not clear. A store
 * without a file path loads and saves successfully without touching the disk.
 */
#include "engine/PreferenceStore.h"

#include "engine/FileIo.h"
#include "engine/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace mindi {

namespace fs = std::filesystem;
using nlohmann::json;

PreferenceStore::PreferenceStore(fs::path file) : mFile(std::move(file)) {}

// The stored type must match exactly: an int saved under the key is not converted for getFloat()
// or getString(), which answer their fallback.
int PreferenceStore::getInt(const std::string& key, int fallback) const
{
    auto it = mValues.find(key);
    if (it == mValues.end())
        return fallback;
    if (auto p = std::get_if<int>(&it->second))
        return *p;
    return fallback;
}

float PreferenceStore::getFloat(const std::string& key, float fallback) const
{
    auto it = mValues.find(key);
    if (it == mValues.end())
        return fallback;
    if (auto p = std::get_if<float>(&it->second))
        return *p;
    return fallback;
}

std::string PreferenceStore::getString(const std::string& key, const std::string& fallback) const
{
    auto it = mValues.find(key);
    if (it == mValues.end())
        return fallback;
    if (auto p = std::get_if<std::string>(&it->second))
        return *p;
    return fallback;
}

namespace {

// The number N of "<name>.corrupt-N", or nothing for any other name.
std::optional<unsigned long long> setAsideNumber(const std::string& name, const std::string& prefix)
{
    // The size test also turns away a bare prefix without digits.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    unsigned long long n = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        // The bound is tested before each digit is added, so n * 10 + 9 still fits and a longer
        // number is turned away instead of wrapping to a small one.
        if (c < '0' || c > '9' || n > (ULLONG_MAX - 9) / 10)
            return std::nullopt;
        n = n * 10 + static_cast<unsigned long long>(c - '0');
    }
    return n;
}

std::optional<int> asInt(const json& v)
{
    // The parser stores non-negative integers as unsigned. They are checked first because one
    // above LLONG_MAX, read as long long, would come out negative and be judged by the wrong
    // value.
    if (v.is_number_unsigned()) {
        const auto n = v.get<unsigned long long>();
        if (n > static_cast<unsigned long long>(INT_MAX))
            return std::nullopt;
        return static_cast<int>(n);
    }
    if (v.is_number_integer()) {
        const auto n = v.get<long long>();
        if (n < INT_MIN || n > INT_MAX)
            return std::nullopt;
        return static_cast<int>(n);
    }
    return std::nullopt;
}

// Both halves of a read: each key under "values" lands in exactly one of the two maps, and the
// text in skipped is the reason.
struct Parsed {
    std::map<std::string, PreferenceStore::Value> values;
    std::map<std::string, std::string> skipped;
};

// Fails only when the text cannot be read as JSON or lacks the "values" object; a bad entry costs
// just itself.
Result<Parsed> parse(const std::string& text, const fs::path& file)
{
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        // json reports a byte offset; turn it into a line for the message.
        std::size_t line = 1;
        for (std::size_t i = 0; i < e.byte && i < text.size(); ++i)
            if (text[i] == '\n')
                ++line;
        return Error{file.string() + ":" + std::to_string(line) + ": not valid JSON (" + e.what() + ")"};
    } catch (const std::exception& e) {
        // A number beyond a double's range and the like.
        return Error{file.string() + ": not readable JSON (" + e.what() + ")"};
    }
    if (!doc.is_object() || !doc.contains("values") || !doc["values"].is_object())
        return Error{file.string() + ":1: expected an object with \"values\""};
    // An entry this version cannot read (another version's type, a value out of range) is
    // left out on its own and listed; whether the file is still of use is the owner's call.
    Parsed out;
    for (auto& [key, entry] : doc["values"].items()) {
        auto skip = [&](const char* why) {
            out.skipped[key] = why;
            Log::warning(file.string() + ": entry \"" + key + "\" " + why + "; left out");
        };
        if (!entry.is_object() || !entry.contains("type") || !entry.contains("value") || !entry["type"].is_string()) {
            skip("lacks a type and value");
            continue;
        }
        const std::string type = entry["type"];
        const json& v = entry["value"];
        // A JSON 3.0 is a floating-point number, so it does not pass as an int, whereas a float
        // entry takes 3 as well as 3.0.
        if (type == "int" && v.is_number_integer()) {
            auto n = asInt(v);
            if (!n) {
                skip("is out of range");
                continue;
            }
            out.values[key] = *n;
        } else if (type == "float" && v.is_number()) {
            const double d = v.get<double>();
            // Checked before the cast, since converting a double outside float's range is
            // undefined: 1e39 is skipped, 1e38 is kept.
            if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(FLT_MAX)) {
                skip("is out of range");
                continue;
            }
            out.values[key] = static_cast<float>(d);
        } else if (type == "string" && v.is_string()) {
            out.values[key] = v.get<std::string>();
        } else {
            skip("has a value that does not match its type");
        }
    }
    return out;
}

} // namespace

void PreferenceStore::refuseSaving(std::string reason) { mRefused = std::move(reason); }

Result<void> PreferenceStore::load()
{
    mValues.clear();
    mSkipped.clear();
    mSetAside.reset();
    if (mFile.empty())
        return {};
    FileRead read = readSmallFile(mFile, MAX_FILE_BYTES);
    // No file yet counts as success with an empty store, and nothing is set aside.
    if (read.status == FileRead::Status::Missing)
        return {};
    std::string problem = read.error;
    if (read.status == FileRead::Status::Ok) {
        auto parsed = parse(read.text, mFile);
        if (parsed) {
            mValues = std::move(parsed->values);
            mSkipped = std::move(parsed->skipped);
            return {};
        }
        problem = parsed.error();
    }
    return Error{setAsideAfter(problem)};
}

Result<void> PreferenceStore::rejectLoadedFile(const std::string& why)
{
    mValues.clear();
    mSkipped.clear();
    return Error{setAsideAfter(mFile.string() + ": " + why)};
}

std::string PreferenceStore::setAsideAfter(const std::string& problem)
{
    mValues.clear();
    mSetAside.reset();
    if (mRefused) {
        // Another copy owns the folder: leave its file alone.
        Log::error(problem);
        return problem + "; the file was left as it is";
    }
    // Keep the damaged file for inspection rather than overwrite it: the next free number
    // after the highest in use, then only the newest few.
    const std::string prefix = mFile.filename().string() + ".corrupt-";
    std::vector<std::pair<unsigned long long, fs::path>> existing;
    std::error_code ec;
    // A bare file name has an empty parent path, which cannot be iterated.
    const fs::path folder = mFile.has_parent_path() ? mFile.parent_path() : fs::path(".");
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (auto n = setAsideNumber(it->path().filename().string(), prefix))
            existing.emplace_back(*n, it->path());
    // Pairs sort by number first, so 10 comes after 9, which sorting by name would not give. The
    // back is then the highest number and the front the oldest copy.
    std::sort(existing.begin(), existing.end());
    const unsigned long long next = existing.empty() ? 1 : existing.back().first + 1;
    fs::path aside = mFile;
    aside += ".corrupt-" + std::to_string(next);
    std::string message;
    if (next == 0 || std::rename(mFile.c_str(), aside.c_str()) != 0) {
        const std::string cause = next == 0 ? "no free name" : std::strerror(errno);
        // Remembered so that save() cannot overwrite the damaged file, which is still in place.
        mRefused = problem + "; it could not be set aside (" + cause + "), so nothing is saved over it";
        message = *mRefused;
    } else {
        // Counting the new copy, KEEP_SET_ASIDE remain: with 1 to 6 present and 7 just made, the
        // loop below removes 1 and 2 and leaves 3 to 7.
        mSetAside = aside;
        message = problem + "; it was set aside as " + aside.string();
        // A folder that was set aside is only removed when empty: it may hold someone's files.
        for (std::size_t i = 0; i + KEEP_SET_ASIDE - 1 < existing.size(); ++i)
            fs::remove(existing[i].second, ec);
    }
    Log::error(message);
    return message;
}

Result<void> PreferenceStore::save()
{
    if (mFile.empty())
        return {};
    if (mRefused)
        return Error{*mRefused};
    // Only mValues is written, so entries that load() skipped are not in the new file.
    json values = json::object();
    // A finite float widens to double exactly, so the cast back in parse() gives the same float.
    for (auto& [key, v] : mValues) {
        if (auto p = std::get_if<int>(&v))
            values[key] = {{"type", "int"}, {"value", *p}};
        else if (auto f = std::get_if<float>(&v))
            values[key] = {{"type", "float"}, {"value", *f}};
        else
            values[key] = {{"type", "string"}, {"value", std::get<std::string>(v)}};
    }
    json doc = {{"format", 1}, {"values", values}};
    // A text that is not UTF-8 is written with replacement characters rather than thrown on.
    std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    return replaceFile(mFile, text);
}

} // namespace mindi
