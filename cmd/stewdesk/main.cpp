/*
 * Sets up the standard streams, hands the arguments and both output streams to Dispatch and exits
 * with its result.
 */
#include <iostream>

#include "cmd/stewdesk/commands.h"
#include "internal/base/os.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(true);
  stewdesk::base::SetBinaryStdio();
  stewdesk::cmd::Args args = stewdesk::base::CommandLineArgs(argc, argv);
  stewdesk::cmd::IO io{std::cout, std::cerr};
  return stewdesk::cmd::Dispatch(args, io);
}
