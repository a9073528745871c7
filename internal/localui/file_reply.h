// Answering with a file from disk, as a file server does: the whole file,
// or the one byte range a "Range: bytes=..." header asks for (206 with
// "Content-Range"; 416 when the range lies outside the file). The body is
// streamed from the file when the answer is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/localui/http_types.h"

namespace stewdesk::localui {

struct ByteRange {
  int64_t offset = 0;
  int64_t length = 0;
};

// The single range of a Range header for a file of that size. nullopt
// with satisfiable=true: no usable range (answer the whole file);
// satisfiable=false: the range lies outside the file (416).
std::optional<ByteRange> parseByteRange(std::string_view header, int64_t size, bool& satisfiable);

// Sets resp to the file (status 200 or 206, "Accept-Ranges",
// "Content-Type"); a file that cannot be opened is a 404 plain-text answer.
// REQUIRES: path has been checked to be a regular file the caller may serve.
void serveFile(const Request& req, Response& resp, const std::string& path, std::string_view contentType);

}  // namespace stewdesk::localui
