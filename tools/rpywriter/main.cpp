/*
 * Runs the command line and maps its outcome to the exit status: 0 on success, an ExitRequest's
 * own code with nothing printed here, otherwise 1 with the message on stderr.
 */
#include <iostream>

#include "internal/base/error.h"
#include "internal/base/os.h"
#include "tools/rpywriter/cli.h"

int main(int argc, char** argv) {
  stewdesk::base::SetBinaryStdio();
  std::vector<std::string> args = stewdesk::base::CommandLineArgs(argc, argv);
  auto st = stewdesk::rpywriter::RunCommand(args, std::cout, std::cerr);
  if (st) return 0;
  if (const auto* exit = stewdesk::base::As<stewdesk::base::ExitRequest>(st.error())) return exit->code;
  std::cerr << "ERROR: " << st.error().message << "\n";
  return 1;
}
