// The page route: "/" is the embedded index.html with the request token put
// in place of every "__CSRF_TOKEN__"; other paths are the other embedded
// files, served as a file server does.
#pragma once

#include <string>
#include <string_view>

namespace stewdesk::localui {

inline constexpr std::string_view kTokenPlaceholder = "__CSRF_TOKEN__";

// The text with every placeholder replaced by the token.
std::string withToken(std::string_view page, std::string_view token);

// Content type by file extension ("application/octet-stream" when unknown).
std::string contentTypeFor(std::string_view name);

}  // namespace stewdesk::localui
