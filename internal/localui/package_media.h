// Serving one package file to the page the way a browser's video element
// expects: content type from the name, "Last-Modified" with the
// conditional-request checks, and byte ranges so a video can be streamed
// and sought.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>

namespace stewdesk::localui {

// Answers req with the file at path (already confined to its package).
// A file that cannot be opened is a plain 404; an unsatisfiable range a
// 416 with "Content-Range: bytes */<size>".
void servePackageFile(const httplib::Request& req, httplib::Response& res, const std::string& path);

// HTTP dates (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT").
std::string formatHTTPDate(std::chrono::system_clock::time_point t);
std::optional<std::chrono::system_clock::time_point> parseHTTPDate(std::string_view text);

}  // namespace stewdesk::localui
