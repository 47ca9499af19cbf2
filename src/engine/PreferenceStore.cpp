#include "engine/PreferenceStore.h"

#include "engine/Log.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace mindi {

namespace fs = std::filesystem;
using nlohmann::json;

PreferenceStore::PreferenceStore(fs::path file) : mFile(std::move(file)) {}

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

Result<std::map<std::string, PreferenceStore::Value>> parse(const std::string& text, const fs::path& file)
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
    }
    if (!doc.is_object() || !doc.contains("values") || !doc["values"].is_object())
        return Error{file.string() + ":1: expected an object with \"values\""};
    // An entry this version cannot read (another version's type, a value out of range) is
    // dropped on its own with a warning; the other values, coins among them, are kept.
    std::map<std::string, PreferenceStore::Value> out;
    for (auto& [key, entry] : doc["values"].items()) {
        auto skip = [&](const char* why) { Log::warning(file.string() + ": entry \"" + key + "\" " + why + "; left out"); };
        if (!entry.is_object() || !entry.contains("type") || !entry.contains("value") || !entry["type"].is_string()) {
            skip("lacks a type and value");
            continue;
        }
        const std::string type = entry["type"];
        const json& v = entry["value"];
        if (type == "int" && v.is_number_integer()) {
            auto n = v.get<long long>();
            if (n < INT32_MIN || n > INT32_MAX) {
                skip("is out of range");
                continue;
            }
            out[key] = static_cast<int>(n);
        } else if (type == "float" && v.is_number()) {
            out[key] = v.get<float>();
        } else if (type == "string" && v.is_string()) {
            out[key] = v.get<std::string>();
        } else {
            skip("has a value that does not match its type");
        }
    }
    return out;
}

} // namespace

Result<void> PreferenceStore::load()
{
    mValues.clear();
    mSetAside.reset();
    if (mFile.empty())
        return {};
    std::error_code ec;
    if (!fs::exists(mFile, ec))
        return {};
    std::ifstream in(mFile, std::ios::binary);
    if (!in)
        return Error{mFile.string() + ": cannot be read"};
    std::stringstream ss;
    ss << in.rdbuf();
    auto parsed = parse(ss.str(), mFile);
    if (parsed)
        mValues = std::move(parsed.value());
    if (parsed)
        return {};
    // Keep the damaged file for inspection rather than overwrite it.
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = mFile;
        aside += ".corrupt-" + std::to_string(n);
        if (!fs::exists(aside, ec)) {
            fs::rename(mFile, aside, ec);
            if (!ec)
                mSetAside = aside;
            break;
        }
    }
    Log::error(parsed.error());
    return Error{parsed.error()};
}

Result<void> PreferenceStore::save()
{
    if (mFile.empty())
        return {};
    json values = json::object();
    for (auto& [key, v] : mValues) {
        if (auto p = std::get_if<int>(&v))
            values[key] = {{"type", "int"}, {"value", *p}};
        else if (auto f = std::get_if<float>(&v))
            values[key] = {{"type", "float"}, {"value", *f}};
        else
            values[key] = {{"type", "string"}, {"value", std::get<std::string>(v)}};
    }
    json doc = {{"format", 1}, {"values", values}};
    std::string text = doc.dump(2) + "\n";

    std::error_code ec;
    fs::create_directories(mFile.parent_path(), ec);
    fs::path tmp = mFile;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error{tmp.string() + ": cannot be written (" + std::strerror(errno) + ")"};
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            return Error{tmp.string() + ": write failed (" + std::strerror(err) + ")"};
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmp.c_str());
        return Error{tmp.string() + ": flush failed"};
    }
    if (::rename(tmp.c_str(), mFile.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return Error{mFile.string() + ": rename failed (" + std::strerror(err) + ")"};
    }
    return {};
}

} // namespace mindi
