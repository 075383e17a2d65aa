#include "terminals.h"

#include <cstdio>

namespace wendle {
namespace {

// Until the pane-server client is in, both tools say so and fail.
int not_yet() {
  std::fputs("This build of wendle can't reach panex yet.\n", stderr);
  return 1;
}

}  // namespace

int agents() { return not_yet(); }
int stop_terminals() { return not_yet(); }

}  // namespace wendle
