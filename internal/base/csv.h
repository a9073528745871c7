// RFC 4180 rows: a field is quoted when it holds a comma, a quote, a line
// break or starts with a space; quotes inside are doubled; rows end in "\n".
#pragma once

#include <string>
#include <vector>

namespace stewdesk::base {

void AppendCSVRow(std::string& out, const std::vector<std::string>& fields);

}  // namespace stewdesk::base
