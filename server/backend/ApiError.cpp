/*
 * Turns the service's error codes into the texts and HTTP statuses of an error answer, and builds
 * the errors that come up most. The builders leave httpStatus at 0, so httpStatusOf picks the
 * status from the code when the answer is written.
 */
#include "ApiError.h"

namespace mindi::backend {

const char* errorName(ErrorCode code)
{
    switch (code) {
    case ErrorCode::InvalidParams: return "InvalidParams";
    case ErrorCode::AccountNotFound: return "AccountNotFound";
    case ErrorCode::AccountBanned: return "AccountBanned";
    case ErrorCode::InsufficientFunds: return "InsufficientFunds";
    case ErrorCode::InvalidRequest: return "InvalidRequest";
    case ErrorCode::NotAuthenticated: return "NotAuthenticated";
    case ErrorCode::ServiceUnavailable: return "ServiceUnavailable";
    case ErrorCode::UsersAlreadyFriends: return "UsersAlreadyFriends";
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new code lacks a name.
    return "Unknown";
}

int httpStatusOf(const ApiError& error)
{
    // A status set on the error itself wins over the code's usual one. With 0, AccountBanned gives
    // 403, while AccountNotFound falls to the default and gives 400, not 404.
    if (error.httpStatus != 0)
        return error.httpStatus;
    switch (error.code) {
    case ErrorCode::NotAuthenticated: return 401;
    case ErrorCode::AccountBanned: return 403;
    case ErrorCode::ServiceUnavailable: return 503;
    default: return 400;
    }
}

const char* httpStatusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "BadRequest";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "NotFound";
    case 405: return "MethodNotAllowed";
    case 408: return "RequestTimeout";
    case 413: return "PayloadTooLarge";
    case 415: return "UnsupportedMediaType";
    case 503: return "ServiceUnavailable";
    default: return "Error";
    }
}

ApiError invalidParam(const std::string& field, const std::string& problem)
{
    ApiError e{ErrorCode::InvalidParams, "Invalid input parameters", {}, 0};
    // Indexing creates the field's list on first use, so the details hold one field with one
    // problem.
    e.details[field].push_back(problem);
    return e;
}

ApiError notAuthenticated(const std::string& why) { return ApiError{ErrorCode::NotAuthenticated, why, {}, 0}; }

ApiError unavailable()
{
    return ApiError{ErrorCode::ServiceUnavailable, "The service is temporarily unavailable", {}, 0};
}

} // namespace mindi::backend
