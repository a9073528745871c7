/*
 * Appends one CSV row to a string, quoting only the fields that need it and leaving what the
 * string already holds.
 */
#include "internal/base/csv.h"

namespace stewdesk::base {
namespace {

bool needsQuotes(const std::string& f) {
  if (f.empty()) return false;
  // PostgreSQL's COPY reads a bare \. on its own line as the end of the data.
  if (f == "\\.") return true;
  for (char c : f) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  unsigned char c0 = static_cast<unsigned char>(f[0]);
  return c0 == ' ' || c0 == '\t' || c0 == '\v' || c0 == '\f' || c0 == '\r' || c0 == '\n';
}

}  // namespace

void AppendCSVRow(std::string& out, const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out.push_back(',');
    const std::string& f = fields[i];
    if (!needsQuotes(f)) {
      out += f;
      continue;
    }
    out.push_back('"');
    for (char c : f) {
      // A field a"b is written as "a""b".
      if (c == '"') out += "\"\"";
      else out.push_back(c);
    }
    out.push_back('"');
  }
  out.push_back('\n');
}

}  // namespace stewdesk::base
