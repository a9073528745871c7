// The request and response the Studio's handlers see: plain values, free of
// the HTTP library, so a handler is a free function that tests call
// in-process with a Request they build and a Response they inspect.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/cancel.h"

namespace stewdesk::localui {

// Header list in arrival order; names compare ignoring case.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method = "GET";
  std::string path = "/";  // decoded, without the query
  // Values of the pattern's {name} segments; a pattern ending in "/" puts
  // the rest of the path below it under "*".
  std::map<std::string, std::string> pathParams;
  std::multimap<std::string, std::string> query;  // decoded keys and values
  HeaderList headers;
  std::string body;
  // Cancelled when the client goes away while the request runs (checked
  // about every 200 ms); long handlers pass it down to waits and child
  // processes.
  base::CancelToken cancel;

  // First value of the header (name in any case); "" when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  size_t HeaderCount(std::string_view name) const;
  // First value of the query key; "" when absent.
  std::string Query(std::string_view key) const;
  std::string Param(std::string_view name) const;
};

// A whole file, or one byte range of it, sent as the body (streamed, never
// read into memory).
struct FileBody {
  std::string path;
  int64_t offset = 0;
  int64_t length = 0;
  bool removeWhenSent = false;  // a file made for this answer alone (an export archive)
};

struct Response {
  int status = 200;
  HeaderList headers;
  std::string body;
  std::optional<FileBody> file;  // replaces body when set

  // Replaces every header of that name by one with the value.
  void SetHeader(std::string_view name, std::string value);
  void AddHeader(std::string_view name, std::string value);
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

// Plain-text answers of the router and the file server ("404 page not
// found" and the like), with a line break.
void writePlainText(Response& resp, int status, std::string_view text);

}  // namespace stewdesk::localui
