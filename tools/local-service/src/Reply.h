#pragma once

#include "Json.h"

#include <string>

namespace vlm
{

/** What a request handler answers: a status and a JSON body. */
struct Reply
{
    int status = 200;
    Json body = Json::object();
    int retryAfterSeconds = 0; // sent as Retry-After when positive

    static Reply ok (Json body = Json::object()) { return { 200, std::move (body), 0 }; }

    /** {"error":{"code":...}} with the status that goes with the code. */
    static Reply error (int status, const std::string& code)
    {
        return { status, Json { { "error", { { "code", code } } } }, 0 };
    }
};

} // namespace vlm
