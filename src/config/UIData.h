// The per-skin UI data: which style assets the skin's buttons, texts and images take their
// look from. A style is named by its asset ("ButtonStyle_Primary" is assets/styles/ButtonStyle_Primary.json);
// loading the styles is the UI framework's business.
#pragma once

#include "engine/Result.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace mindi {

struct UIData {
    std::vector<std::string> buttonStyles;

    // `source` names the record in messages.
    static Result<UIData> fromJson(const nlohmann::json& doc, std::string_view source,
                                   std::vector<std::string>* warnings = nullptr);
};

} // namespace mindi
