/*
 * Parses command-line options into typed values that the caller reads through pointers.
 * Registering an option allocates its value, keeps it in flags_ beside its kind and default text,
 * and returns a raw pointer into it. Parse then walks the arguments, looks up each name and has
 * setValue convert the text and store it through that same allocation. Options must therefore be
 * registered before Parse, and the pointers are good only while the FlagSet, or a copy of it,
 * holds the value. Refusals go through fail, which prints the message and the option list.
 */
#include "internal/base/flags.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "internal/base/quote.h"

namespace stewdesk::base {
namespace {

// Integer syntax of the option values: optional sign, then decimal,
// 0x/0X hex, 0o/0O or leading-0 octal, 0b/0B binary; "_" between digits.
bool parseInt(const std::string& text, int64_t& out, bool& range) {
  // Set only when the digits are valid but too large, so setValue can tell overflow from bad
  // syntax.
  range = false;
  std::string s = text;
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s = s.substr(1);
  }
  // from_chars on empty text stops at the end of the input, which the pointer check below would
  // take for success with v at 0.
  if (s.empty()) return false;
  int base = 10;
  // "0x1F" is read as "1F" in base 16 (31) and "017" as "17" in base 8 (15). A lone "0" stays
  // decimal, as stripping it would leave nothing.
  if (s.size() > 1 && s[0] == '0') {
    char p = static_cast<char>(std::tolower(static_cast<unsigned char>(s[1])));
    if (p == 'x') base = 16, s = s.substr(2);
    else if (p == 'b') base = 2, s = s.substr(2);
    else if (p == 'o') base = 8, s = s.substr(2);
    else base = 8, s = s.substr(1);
    std::string digits;
    for (char c : s) {
      if (c != '_') digits.push_back(c);
    }
    s = digits;
    if (s.empty()) return false;
  }
  // The magnitude is read unsigned, so that 2^63 fits for the lowest negative value; a second
  // sign, as in "--5", is refused.
  uint64_t v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // "12ab" stops at "a" and is refused. On overflow the pointer still moves past all the digits,
  // so the range error has to be tested both here and below.
  if (res.ptr != s.data() + s.size()) {
    if (res.ec == std::errc::result_out_of_range) {
      range = true;
    }
    return false;
  }
  if (res.ec == std::errc::result_out_of_range) {
    range = true;
    return false;
  }
  if (neg) {
    if (v > static_cast<uint64_t>(INT64_MAX) + 1) {
      range = true;
      return false;
    }
    // Unsigned wraparound avoids negating a signed minimum: for v = 2^63, 0 - v is again 2^63,
    // which converts to INT64_MIN.
    out = static_cast<int64_t>(0 - v);
  } else {
    if (v > static_cast<uint64_t>(INT64_MAX)) {
      range = true;
      return false;
    }
    out = static_cast<int64_t>(v);
  }
  return true;
}

bool parseBool(const std::string& s, bool& out) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") {
    out = true;
    return true;
  }
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    out = false;
    return true;
  }
  return false;
}

// Gives the shortest text that reads back to the same double. Zero comes out as "0", which Usage
// relies on to leave out zero defaults.
std::string formatFloat(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, r.ptr);
  return s;
}

}  // namespace

// Only the stream's address is kept, so err must outlive the set; null selects std::cerr.
FlagSet::FlagSet(std::string name, std::ostream* err) : name_(std::move(name)), err_(err ? err : &std::cerr) {}

// Registering the same name again replaces the entry and drops its value, leaving the earlier
// pointer dangling, so each name is registered once.
std::string* FlagSet::String(const std::string& name, const std::string& def, const std::string& usage) {
  auto p = std::make_shared<std::string>(def);
  flags_[name] = Flag{Kind::kString, usage, def, p};
  return p.get();
}

int64_t* FlagSet::Int(const std::string& name, int64_t def, const std::string& usage) {
  auto p = std::make_shared<int64_t>(def);
  flags_[name] = Flag{Kind::kInt, usage, std::to_string(def), p};
  return p.get();
}

double* FlagSet::Float(const std::string& name, double def, const std::string& usage) {
  auto p = std::make_shared<double>(def);
  flags_[name] = Flag{Kind::kFloat, usage, formatFloat(def), p};
  return p.get();
}

// Int registers the option with open limits, which are then narrowed. The limits apply to values
// given to setValue; def is not checked against them.
int64_t* FlagSet::IntInRange(const std::string& name, int64_t def, int64_t min, int64_t max,
                             const std::string& usage) {
  int64_t* p = Int(name, def, usage);
  flags_[name].min = min;
  flags_[name].max = max;
  return p;
}

bool* FlagSet::Bool(const std::string& name, bool def, const std::string& usage) {
  auto p = std::make_shared<bool>(def);
  flags_[name] = Flag{Kind::kBool, usage, def ? "true" : "false", p};
  return p.get();
}

std::string FlagSet::Usage() const {
  std::string out = name_.empty() ? "Usage:\n" : "Usage of " + name_ + ":\n";
  for (const auto& [name, f] : flags_) {
    std::string line = "  -" + name;
    std::string typeName;
    std::string usage = f.usage;
    // A `word` in back quotes inside the description names the value.
    auto open = usage.find('`');
    auto close = open == std::string::npos ? std::string::npos : usage.find('`', open + 1);
    // With "path to the `file`", typeName becomes "file" and the quotes disappear from the text. A
    // single unpaired quote is left as it is.
    if (close != std::string::npos) {
      typeName = usage.substr(open + 1, close - open - 1);
      usage = usage.substr(0, open) + typeName + usage.substr(close + 1);
    } else {
      switch (f.kind) {
        case Kind::kString: typeName = "string"; break;
        case Kind::kInt: typeName = "int"; break;
        case Kind::kFloat: typeName = "float"; break;
        case Kind::kBool: break;
      }
    }
    if (!typeName.empty()) line += " " + typeName;
    // Only a short entry such as "  -v", four characters with no value name, has its description
    // on the same line.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    for (char c : usage) {
      if (c == '\n') {
        line += "\n    \t";
      } else {
        line.push_back(c);
      }
    }
    bool zero = (f.kind == Kind::kString && f.defText.empty()) || (f.kind == Kind::kInt && f.defText == "0") ||
                (f.kind == Kind::kFloat && f.defText == "0") || (f.kind == Kind::kBool && f.defText == "false");
    if (!zero) {
      line += f.kind == Kind::kString ? " (default " + Quote(f.defText) + ")" : " (default " + f.defText + ")";
    }
    out += line + "\n";
  }
  return out;
}

Status FlagSet::fail(const std::string& message) {
  *err_ << message << "\n" << Usage();
  err_->flush();
  return FailWith(message, ExitRequest(2));
}

// Returns the reason for a refusal. The casts depend on storage having been allocated with the
// type that matches kind, and a refused value leaves the stored one unchanged.
std::string FlagSet::setValue(Flag& f, const std::string& value) {
  switch (f.kind) {
    case Kind::kString:
      *static_cast<std::string*>(f.storage.get()) = value;
      return "";
    case Kind::kInt: {
      int64_t v = 0;
      bool range = false;
      if (!parseInt(value, v, range)) return range ? "value out of range" : "parse error";
      // For limits 1 to 240, "0" gives "value out of range (1 to 240)"; with the upper side open
      // it gives "(at least 1)".
      if (v < f.min || v > f.max) {
        if (f.max == std::numeric_limits<int64_t>::max()) {
          return "value out of range (at least " + std::to_string(f.min) + ")";
        }
        if (f.min == std::numeric_limits<int64_t>::min()) {
          return "value out of range (at most " + std::to_string(f.max) + ")";
        }
        return "value out of range (" + std::to_string(f.min) + " to " + std::to_string(f.max) + ")";
      }
      *static_cast<int64_t*>(f.storage.get()) = v;
      return "";
    }
    case Kind::kFloat: {
      char* end = nullptr;
      // strtod sets errno on a range error but does not clear it on success, so an old ERANGE
      // would refuse a good number.
      errno = 0;
      double d = std::strtod(value.c_str(), &end);
      // Empty text needs its own test: strtod leaves end at the start, which is also the end of
      // the string.
      if (value.empty() || end != value.c_str() + value.size()) return "parse error";
      if (errno == ERANGE) return "value out of range";
      *static_cast<double*>(f.storage.get()) = d;
      return "";
    }
    case Kind::kBool: {
      bool b = false;
      if (!parseBool(value, b)) return "parse error";
      *static_cast<bool*>(f.storage.get()) = b;
      return "";
    }
  }
  return "parse error";
}

// Options take effect as they are met, so a repeated one keeps its last value, and those before a
// bad one stay set when Parse fails.
Status FlagSet::Parse(const std::vector<std::string>& args) {
  rest_.clear();
  size_t i = 0;
  while (i < args.size()) {
    const std::string& s = args[i];
    // A lone "-" counts as an ordinary argument and ends the options.
    if (s.size() < 2 || s[0] != '-') break;
    size_t dashes = 1;
    if (s[1] == '-') {
      dashes = 2;
      if (s.size() == 2) {
        ++i;
        break;
      }
    }
    std::string name = s.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + s);
    ++i;
    bool hasValue = false;
    std::string value;
    // The first "=" splits, so "-replay=a=b" has the value "a=b".
    auto eq = name.find('=', 1);
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    auto it = flags_.find(name);
    if (it == flags_.end()) {
      // Reached only for names not in flags_, so a command can define its own "h" or "help".
      if (name == "help" || name == "h") {
        return HelpRequested(*err_, Usage());
      }
      return fail("flag provided but not defined: -" + name);
    }
    Flag& f = it->second;
    // A boolean does not take the next argument: "-open false" sets it to true and leaves "false"
    // as the first remaining argument.
    if (f.kind == Kind::kBool) {
      if (hasValue) {
        if (!setValue(f, value).empty()) {
          return fail("invalid boolean value " + Quote(value) + " for -" + name + ": parse error");
        }
      } else {
        setValue(f, "true");
      }
    } else {
      // The next argument is taken whatever it looks like, so "-n -5" gives -5.
      if (!hasValue && i < args.size()) {
        value = args[i++];
        hasValue = true;
      }
      if (!hasValue) return fail("flag needs an argument: -" + name);
      std::string problem = setValue(f, value);
      if (!problem.empty()) {
        return fail("invalid value " + Quote(value) + " for flag -" + name + ": " + problem);
      }
    }
    actual_.insert(name);
  }
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return {};
}

bool IsHelpArg(std::string_view arg) { return arg == "-h" || arg == "-help" || arg == "--h" || arg == "--help"; }

// Status 0 marks this as a normal end, although it travels back as an Error like the refusals.
Status HelpRequested(std::ostream& err, std::string_view usage) {
  err << usage;
  err.flush();
  return FailWith("flag: help requested", ExitRequest(0));
}

}  // namespace stewdesk::base
