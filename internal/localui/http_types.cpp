/*
 * Header lookups on requests and responses share one linear search that ignores ASCII case. Header
 * turns a miss into an empty string, so only HasHeader tells an absent header from an empty one.
 * Plain-text answers are built on the same header editing.
 */
#include "internal/localui/http_types.h"

#include "internal/base/text.h"

namespace stewdesk::localui {

namespace {

// The pointer leads into the list itself, so it is good only until the list changes; null means no
// match.
template <class List>
const std::string* findHeader(const List& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (base::EqualFoldASCII(k, name)) return &v;
  }
  return nullptr;
}

}  // namespace

std::string Request::Header(std::string_view name) const {
  const std::string* v = findHeader(headers, name);
  return v ? *v : std::string();
}

bool Request::HasHeader(std::string_view name) const { return findHeader(headers, name) != nullptr; }

// Shows repeats that Header hides: "Host" and "host" together count as 2.
size_t Request::HeaderCount(std::string_view name) const {
  size_t n = 0;
  for (const auto& h : headers) {
    if (base::EqualFoldASCII(h.first, name)) ++n;
  }
  return n;
}

std::string Request::Query(std::string_view key) const {
  auto it = query.find(std::string(key));
  return it == query.end() ? std::string() : it->second;
}

std::string Request::Param(std::string_view name) const {
  auto it = pathParams.find(std::string(name));
  return it == pathParams.end() ? std::string() : it->second;
}

// name must not view this response's own headers, since the erase comes before the copy.
void Response::SetHeader(std::string_view name, std::string value) {
  std::erase_if(headers, [&](const auto& h) { return base::EqualFoldASCII(h.first, name); });
  headers.emplace_back(std::string(name), std::move(value));
}

void Response::AddHeader(std::string_view name, std::string value) {
  headers.emplace_back(std::string(name), std::move(value));
}

std::string Response::Header(std::string_view name) const {
  const std::string* v = findHeader(headers, name);
  return v ? *v : std::string();
}

bool Response::HasHeader(std::string_view name) const { return findHeader(headers, name) != nullptr; }

void writePlainText(Response& resp, int status, std::string_view text) {
  resp.status = status;
  // A file left set would be sent in place of the text.
  resp.file.reset();
  resp.SetHeader("Content-Type", "text/plain; charset=utf-8");
  resp.SetHeader("X-Content-Type-Options", "nosniff");
  resp.body = std::string(text) + "\n";
}

}  // namespace stewdesk::localui
