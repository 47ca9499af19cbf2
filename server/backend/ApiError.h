// The errors a client of the account service can receive. Each has the numeric code and name
// the game's backend client knows, an HTTP status, and a sentence for the player-facing log;
// per-field details say which request field was wrong.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace mindi::backend {

enum class ErrorCode {
    InvalidParams = 1000,
    AccountNotFound = 1001,
    AccountBanned = 1002,
    InsufficientFunds = 1059,
    InvalidRequest = 1071,
    NotAuthenticated = 1074,
    ServiceUnavailable = 1123,
    UsersAlreadyFriends = 1183,
};

struct ApiError {
    ErrorCode code = ErrorCode::InvalidParams;
    std::string message;
    std::map<std::string, std::vector<std::string>> details;
    int httpStatus = 0; // 0: the code's usual status
};

const char* errorName(ErrorCode code);
int httpStatusOf(const ApiError& error);
const char* httpStatusText(int status);

ApiError invalidParam(const std::string& field, const std::string& problem);
ApiError notAuthenticated(const std::string& why);
ApiError unavailable();

} // namespace mindi::backend
