// The preference store's file, as it may be found on a player's disk: load it, save what was
// read, load that again. A file the store accepts must come back exactly as it was read,
// value for value and type for type; a file it refuses must be refused, never crash it.
#include "FuzzSupport.h"

#include "engine/Log.h"
#include "engine/PreferenceStore.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <variant>

using namespace mindi;

namespace {

bool sameValue(const PreferenceStore::Value& a, const PreferenceStore::Value& b)
{
    if (a.index() != b.index())
        return false;
    if (auto f = std::get_if<float>(&a)) {
        // Bit for bit: a float that cannot be written back as it was is a loss too.
        float g = std::get<float>(b);
        return std::memcmp(f, &g, sizeof g) == 0;
    }
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::Scratch scratch;
    Log::setEnabled(false);
    scratch.clear();
    const auto file = scratch.write("preferences.json", fuzz::asText(data, size));

    PreferenceStore first(file);
    if (!first.load().ok()) {
        // A file that could not be used is kept as it was, aside, and never written over.
        FUZZ_CHECK(first.values().empty());
        if (first.setAside()) {
            std::ifstream in(*first.setAside(), std::ios::binary);
            std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            FUZZ_CHECK(kept == fuzz::asText(data, size));
        } else {
            FUZZ_CHECK(first.savingRefused().has_value());
        }
        FUZZ_CHECK(!first.save().ok() || !first.setAside() || std::filesystem::exists(*first.setAside()));
        return 0;
    }
    FUZZ_CHECK(first.save().ok());

    PreferenceStore again(file);
    FUZZ_CHECK(again.load().ok());
    FUZZ_CHECK(again.values().size() == first.values().size());
    for (const auto& [key, value] : first.values()) {
        auto it = again.values().find(key);
        FUZZ_CHECK(it != again.values().end());
        FUZZ_CHECK(sameValue(value, it->second));
    }
    return 0;
}
