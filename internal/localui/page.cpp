/*
 * Answers page requests from the embedded files, with no disk access of its own. handlePage treats
 * the root path apart, because only there does withToken insert the server's request token; other
 * files go out unchanged with a type from contentTypeFor.
 */
#include "internal/localui/page.h"

#include <array>
#include <utility>

#include "internal/base/text.h"
#include "internal/localui/handlers.h"
#include "internal/localui/server.h"
#include "internal/localui/static_files.h"

namespace stewdesk::localui {

// Searches only the original page, never the inserted token. With "a__CSRF_TOKEN__b" and token
// "xy", the hit is at 1, pos moves to 1 + 14 = 15, and the result is "axyb".
std::string withToken(std::string_view page, std::string_view token) {
  std::string out;
  out.reserve(page.size());
  size_t pos = 0;
  for (;;) {
    size_t hit = page.find(kTokenPlaceholder, pos);
    if (hit == std::string_view::npos) break;
    out.append(page.substr(pos, hit - pos));
    out.append(token);
    pos = hit + kTokenPlaceholder.size();
  }
  out.append(page.substr(pos));
  return out;
}

std::string contentTypeFor(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
      {".mp4", "video/mp4"},
  }};
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  // The dot must come after the last slash: "a.d/readme" has no extension, while "x/PHOTO.JPG" is
  // lowered to ".jpg" and matches.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string ext = base::ToLowerASCII(name.substr(dot));
    for (const auto& [e, type] : kTypes) {
      if (e == ext) return std::string(type);
    }
  }
  return "application/octet-stream";
}

void handlePage(Server& s, const Request& req, Response& resp) {
  if (req.path == "/") {
    const StaticFile* index = findStaticFile("index.html");
    if (!index) {
      writePlainText(resp, 500, "open static/index.html: file does not exist");
      return;
    }
    resp.status = 200;
    resp.SetHeader("Content-Type", "text/html; charset=utf-8");
    // The body carries the token, so it must not be kept in a cache.
    resp.SetHeader("Cache-Control", "no-store");
    resp.body = withToken(index->data, s.csrfToken);
    return;
  }
  // Redirecting keeps the raw placeholder from being served under this name.
  if (req.path == "/index.html") {
    resp.status = 301;
    resp.SetHeader("Location", "/");
    return;
  }
  // Embedded names have no leading slash. The path must not be empty, or substr throws.
  const StaticFile* f = findStaticFile(std::string_view(req.path).substr(1));
  if (!f) {
    writePlainText(resp, 404, "404 page not found");
    return;
  }
  resp.status = 200;
  resp.SetHeader("Content-Type", contentTypeFor(f->name));
  resp.body = std::string(f->data);
}

}  // namespace stewdesk::localui
