/*
 * Reads typed members out of a JSON object and remembers the first thing that went wrong. Callers
 * construct an ObjectReader, call one read method per field and ask Finish at the end, so a run of
 * reads needs no check after each. The state they share is err_: a bad member sets it, later reads
 * still run, and later errors are dropped.
 */
#include "internal/protest/json_reader.h"

#include <cmath>
#include <limits>

#include "internal/base/quote.h"

namespace stewdesk::protest {
namespace {

// Whole numbers only; JSON from a browser may spell them as 12.0.
bool asInt64(const nlohmann::json& v, int64_t& out) {
  // The library counts unsigned values as integers too, so those above 9223372036854775807 are
  // refused first; converting them would wrap to a negative number.
  if (v.is_number_integer()) {
    if (v.is_number_unsigned() &&
        v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return false;
    }
    out = v.get<int64_t>();
    return true;
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // 12.0 passes and 12.5 fails. The bound lies just under 2^63, about 9.223e18, so the cast
    // below can't overflow; it also stops infinity, while NaN fails the first test because it
    // never equals itself.
    if (std::trunc(d) != d || std::fabs(d) > 9.2e18) return false;
    out = static_cast<int64_t>(d);
    return true;
  }
  return false;
}

bool asInt(const nlohmann::json& v, int& out) {
  int64_t i = 0;
  // The range is tested on the 64-bit value before narrowing, so 3000000000 is refused where int
  // has 32 bits, and out keeps its old value.
  if (!asInt64(v, i) || i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) {
    return false;
  }
  out = static_cast<int>(i);
  return true;
}

}  // namespace

ObjectReader::ObjectReader(const nlohmann::json& j, std::string what) : j_(j), what_(std::move(what)) {
  // A null document is accepted and reads like an empty object, since Member then finds nothing
  // under any key.
  if (!j_.is_object() && !j_.is_null()) err_ = "invalid " + what_ + ": expected an object";
}

const nlohmann::json* ObjectReader::Member(const char* key) const {
  if (!j_.is_object()) return nullptr;
  auto it = j_.find(key);
  // Folding null into absent here gives every read method the same treatment of both.
  if (it == j_.end() || it->is_null()) return nullptr;
  return &*it;
}

void ObjectReader::Fail(std::string message) {
  if (!err_) err_ = std::move(message);
}

bool ObjectReader::typeError(const char* key, const char* expected) {
  Fail("invalid " + what_ + ": " + base::Quote(key) + ": expected " + expected);
  return false;
}

void ObjectReader::Str(const char* key, std::string& out) {
  const auto* v = Member(key);
  if (!v) return;
  if (!v->is_string()) {
    typeError(key, "a string");
    return;
  }
  out = v->get<std::string>();
}

void ObjectReader::Int(const char* key, int& out) {
  const auto* v = Member(key);
  if (v && !asInt(*v, out)) typeError(key, "an integer");
}

void ObjectReader::Int64(const char* key, int64_t& out) {
  const auto* v = Member(key);
  if (v && !asInt64(*v, out)) typeError(key, "an integer");
}

void ObjectReader::OptInt(const char* key, std::optional<int>& out) {
  const auto* v = Member(key);
  if (!v) return;
  // Reading into a local keeps out unset when the value has the wrong type.
  int i = 0;
  if (!asInt(*v, i)) {
    typeError(key, "an integer");
    return;
  }
  out = i;
}

void ObjectReader::OptInt64(const char* key, std::optional<int64_t>& out) {
  const auto* v = Member(key);
  if (!v) return;
  int64_t i = 0;
  if (!asInt64(*v, i)) {
    typeError(key, "an integer");
    return;
  }
  out = i;
}

void ObjectReader::Double(const char* key, double& out) {
  const auto* v = Member(key);
  if (!v) return;
  if (!v->is_number()) {
    typeError(key, "a number");
    return;
  }
  out = v->get<double>();
}

void ObjectReader::Bool(const char* key, bool& out) {
  const auto* v = Member(key);
  if (!v) return;
  if (!v->is_boolean()) {
    typeError(key, "true or false");
    return;
  }
  out = v->get<bool>();
}

void ObjectReader::OptBool(const char* key, std::optional<bool>& out) {
  bool b = false;
  if (!Member(key)) return;
  bool before = err_.has_value();
  Bool(key, b);
  if (err_.has_value() == before) out = b;
}

void ObjectReader::StrList(const char* key, std::vector<std::string>& out) {
  const auto* v = Member(key);
  if (!v) return;
  if (!v->is_array()) {
    typeError(key, "a list of strings");
    return;
  }
  // Items gather in a local list, so one bad element leaves out as it was, and success replaces
  // its old contents instead of appending.
  std::vector<std::string> items;
  for (const auto& e : *v) {
    if (!e.is_string()) {
      typeError(key, "a list of strings");
      return;
    }
    items.push_back(e.get<std::string>());
  }
  out = std::move(items);
}

void ObjectReader::DoubleList(const char* key, std::vector<double>& out) {
  const auto* v = Member(key);
  if (!v) return;
  if (!v->is_array()) {
    typeError(key, "a list of numbers");
    return;
  }
  std::vector<double> items;
  for (const auto& e : *v) {
    if (!e.is_number()) {
      typeError(key, "a list of numbers");
      return;
    }
    items.push_back(e.get<double>());
  }
  out = std::move(items);
}

base::Status ObjectReader::Finish() const {
  if (err_) return base::Fail(*err_);
  return {};
}

base::Result<nlohmann::json> ParseJsonObject(std::string_view text, const std::string& what) {
  // With exceptions off, malformed text comes back as a discarded value, which has to be tested
  // before anything else.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return base::Fail("invalid " + what + ": malformed JSON");
  // Stricter than the ObjectReader constructor: a top-level null is refused here.
  if (!j.is_object()) return base::Fail("invalid " + what + ": expected an object");
  return j;
}

}  // namespace stewdesk::protest
