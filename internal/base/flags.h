// Command-line options in the familiar single/double-dash style:
//   -name value, -name=value, --name value, a boolean alone or =true/=false.
// Parsing stops at the first non-option argument and after "--".
// "-h"/"-help" print the option list (exit status 0); an unknown option or a
// bad value prints the message and the option list (exit status 2). Both
// come back as an Error carrying ExitRequest, which main turns into the
// status without printing anything else.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace stewdesk::base {

class FlagSet {
 public:
  // name appears in "Usage of <name>:"; err receives messages and the list.
  explicit FlagSet(std::string name, std::ostream* err = nullptr);

  std::string* String(const std::string& name, const std::string& def, const std::string& usage);
  int64_t* Int(const std::string& name, int64_t def, const std::string& usage);
  // An integer option whose given value must lie in [min, max]; a value
  // outside is refused like an unparsable one (status 2). INT64_MIN or
  // INT64_MAX leaves that side open. Keep a documented sentinel (such as
  // "negative: the default") inside the range.
  int64_t* IntInRange(const std::string& name, int64_t def, int64_t min, int64_t max, const std::string& usage);
  double* Float(const std::string& name, double def, const std::string& usage);
  bool* Bool(const std::string& name, bool def, const std::string& usage);

  Status Parse(const std::vector<std::string>& args);

  // Arguments left after the options.
  const std::vector<std::string>& Args() const { return rest_; }
  // Whether the option was given on the command line.
  bool IsSet(const std::string& name) const { return actual_.count(name) > 0; }
  // The option list as "-h" prints it.
  std::string Usage() const;

 private:
  enum class Kind { kString, kInt, kFloat, kBool };
  struct Flag {
    Kind kind;
    std::string usage;
    std::string defText;
    std::shared_ptr<void> storage;
    int64_t min = INT64_MIN, max = INT64_MAX;  // accepted integers
  };
  Status fail(const std::string& message);
  std::string setValue(Flag& f, const std::string& value);  // "" on success

  std::string name_;
  std::ostream* err_;
  std::map<std::string, Flag> flags_;  // sorted by name, as listed in Usage
  std::set<std::string> actual_;
  std::vector<std::string> rest_;
};

// Whether an argument asks for help: "-h", "-help", "--h" or "--help".
bool IsHelpArg(std::string_view arg);

// Prints a usage text to err and returns the request to end with status 0,
// for commands that answer "-h" without a flag set of their own.
Status HelpRequested(std::ostream& err, std::string_view usage);

}  // namespace stewdesk::base
