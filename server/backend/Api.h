// The HTTP face of the account service without the sockets: one POST operation per path under
// /Client/, each decoded from its JSON body, checked, handed to the core, and answered in the
// one success form {code, status, data} or the one error form {code, status, error, errorCode,
// errorMessage, errorDetails}. Safe to call from several threads.
#pragma once

#include "Core.h"
#include "AdsService.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mindi::backend {

struct ApiResponse {
    int status = 200;
    std::string body;
    bool ok() const { return status == 200; }
};

inline constexpr size_t MAX_JSON_DEPTH = 32;

class Api {
public:
    explicit Api(Core& core) : mCore(core) {}
    // The advertising module's operations (under /Ads/) answer once it is attached.
    void attachAds(ads::AdsService* ads) { mAds = ads; }

    // Operation names in a fixed order; an operation's index names it in the metrics.
    static const std::vector<std::string>& operationNames();
    // Index of the operation a request target names ("/Client/LoginWithCustomID"), or -1.
    static int operationIndex(std::string_view target);

    ApiResponse handle(int operation, std::string_view body, std::string_view authorization);
    // Answers several logins at once, reading their known accounts together: one answer per
    // body, in the same order, each as handle() would give it.
    std::vector<ApiResponse> handleLogins(const std::vector<std::string_view>& bodies);
    static int loginOperation();

    static ApiResponse errorResponse(const ApiError& error);

private:
    // Nothing when the body is a JSON object (then in parsed), else the error answer.
    static std::optional<ApiResponse> parseBody(std::string_view body, nlohmann::json& parsed);
    ApiResponse run(int operation, const nlohmann::json& parsed, const TicketClaims* claims);

    Core& mCore;
    ads::AdsService* mAds = nullptr;
};

// Refuses text that nests arrays and objects deeper than limit, before any parser sees it.
bool jsonDepthWithin(std::string_view text, size_t limit);
std::string isoTime(int64_t seconds);

} // namespace mindi::backend
