#include <iostream>

#include "cmd/stewdesk/commands.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(true);
  stewdesk::cmd::Args args(argv + 1, argv + argc);
  stewdesk::cmd::IO io{std::cout, std::cerr};
  return stewdesk::cmd::Dispatch(args, io);
}
