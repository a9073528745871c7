// Serving one package file to the page the way a browser's video element
// expects: content type from the name, byte ranges (so a video can be
// streamed and sought) and "Last-Modified" with the conditional-request
// checks.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "internal/localui/http_types.h"

namespace stewdesk::localui {

// Answers req with the file at path (already confined to its package):
// 304 when unchanged since "If-Modified-Since", 412 when changed since
// "If-Unmodified-Since", the whole file when "If-Range" names an older
// time, else the file or its range.
void servePackageMedia(const Request& req, Response& resp, const std::string& path);

// HTTP dates (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT").
std::string formatHTTPDate(std::chrono::system_clock::time_point t);
std::optional<std::chrono::system_clock::time_point> parseHTTPDate(std::string_view text);

}  // namespace stewdesk::localui
