#include <iostream>

#include "internal/base/error.h"
#include "tools/rpywriter/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto st = stewdesk::rpywriter::RunCommand(args, std::cout, std::cerr);
  if (st) return 0;
  if (const auto* exit = stewdesk::base::As<stewdesk::base::ExitRequest>(st.error())) return exit->code;
  std::cerr << "ERROR: " << st.error().message << "\n";
  return 1;
}
