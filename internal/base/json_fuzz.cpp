// libFuzzer target: any bytes as a JSON document, through the reader, the
// raw member lookup and the writer (a document read must write again).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/base/json_fields.h"
#include "internal/base/json_raw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace stewdesk::base;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto j = ParseJSON(text);
  if (j) {
    std::string again = j->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!ParseJSON(again)) __builtin_trap();
  }
  for (std::string_view key : {"manifest", "signature", "error"}) (void)RawJSONMember(text, key);
  return 0;
}
