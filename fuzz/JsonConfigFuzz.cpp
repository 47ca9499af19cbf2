// The title's JSON records as read from a file: the text through the JSON file reader, then
// the document through each reader that takes such a record: the title configuration, a
// skin's UI data, and the styles (every style type, with colours and flash clips).
#include "FuzzSupport.h"

#include "config/GameData.h"
#include "config/JsonFile.h"
#include "config/UIData.h"
#include "engine/Log.h"
#include "framework/UIStyle.h"

#include <nlohmann/json.hpp>

using namespace mindi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Log::setEnabled(false);
    auto doc = parseJsonText(fuzz::asText(data, size), "config/fuzz.json");
    if (!doc) {
        FUZZ_CHECK(doc.error().rfind("config/fuzz.json:", 0) == 0);
        return 0;
    }
    std::vector<std::string> warnings;
    auto gameData = GameData::fromJson(*doc, "config/fuzz.json", &warnings);
    if (gameData)
        FUZZ_CHECK(gameData->gameMode() == GameMode::Online || gameData->gameMode() == GameMode::Offline);
    (void)UIData::fromJson(*doc, "config/fuzz.json", &warnings);

    auto style = parseStyle(*doc, "Fuzz");
    if (style)
        FUZZ_CHECK(*style != nullptr);
    (void)parseColor(*doc);
    return 0;
}
