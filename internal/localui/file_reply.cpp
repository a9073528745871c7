/*
 * Turns a file path and an optional Range header into a response. serveFile takes the file's size,
 * lets parseByteRange choose the bytes, and records path, offset and length in resp.file instead
 * of reading the content.
 */
#include "internal/localui/file_reply.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "internal/base/text.h"
#include "internal/base/u8path.h"

namespace stewdesk::localui {

namespace {

// The whole text must be a number: "12x", "" and "-5" give nullopt, and so does a value too large
// for int64_t.
std::optional<int64_t> parseCount(std::string_view s) {
  int64_t v = 0;
  if (s.empty()) return std::nullopt;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

}  // namespace

std::optional<ByteRange> parseByteRange(std::string_view header, int64_t size, bool& satisfiable) {
  satisfiable = true;
  std::string h = base::TrimSpace(header);
  if (!h.starts_with("bytes=")) return std::nullopt;
  std::string_view spec = std::string_view(h).substr(6);
  if (spec.find(',') != std::string_view::npos) return std::nullopt;  // several ranges: the whole file
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string first = base::TrimSpace(spec.substr(0, dash));
  std::string last = base::TrimSpace(spec.substr(dash + 1));
  if (first.empty()) {  // the last n bytes
    auto n = parseCount(last);
    if (!n) return std::nullopt;
    if (*n == 0 || size == 0) {
      satisfiable = false;
      return std::nullopt;
    }
    // For "bytes=-500", a 2000-byte file gives offset 1500 and length 500; a 200-byte file is sent
    // whole, from offset 0.
    int64_t len = std::min(*n, size);
    return ByteRange{size - len, len};
  }
  auto start = parseCount(first);
  if (!start) return std::nullopt;
  // An empty file has no valid start, so even "bytes=0-" ends here.
  if (*start >= size) {
    satisfiable = false;
    return std::nullopt;
  }
  int64_t end = size - 1;
  if (!last.empty()) {
    auto e = parseCount(last);
    // An end before the start makes the header unusable, not unsatisfiable, so the whole file is
    // sent instead of a 416.
    if (!e || *e < *start) return std::nullopt;
    end = std::min(*e, size - 1);
  }
  // Both ends are inclusive, hence the +1: "bytes=10-99" on 50 bytes caps the end at 49 and gives
  // length 40.
  return ByteRange{*start, end - *start + 1};
}

void serveFile(const Request& req, Response& resp, const std::string& path, std::string_view contentType) {
  std::error_code ec;
  auto size = std::filesystem::file_size(base::PathFromUTF8(path), ec);
  if (ec) {
    writePlainText(resp, 404, "404 page not found");
    return;
  }
  int64_t total = static_cast<int64_t>(size);
  resp.SetHeader("Accept-Ranges", "bytes");
  resp.SetHeader("Content-Type", std::string(contentType));
  resp.body.clear();
  bool satisfiable = true;
  std::optional<ByteRange> range;
  if (req.HasHeader("Range")) range = parseByteRange(req.Header("Range"), total, satisfiable);
  if (!satisfiable) {
    resp.SetHeader("Content-Range", "bytes */" + std::to_string(total));
    writePlainText(resp, 416, "invalid range: failed to overlap");
    return;
  }
  if (range) {
    resp.status = 206;
    // Content-Range names the last byte, not the one after it: offset 10 and length 40 of 50 give
    // "bytes 10-49/50".
    resp.SetHeader("Content-Range", "bytes " + std::to_string(range->offset) + "-" +
                                        std::to_string(range->offset + range->length - 1) + "/" +
                                        std::to_string(total));
    resp.file = FileBody{path, range->offset, range->length};
    return;
  }
  resp.status = 200;
  resp.file = FileBody{path, 0, total};
}

}  // namespace stewdesk::localui
