#include "vornshared/views/links.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace VornShared::views {

std::string plainText(const StyledText& runs) {
  std::string out;
  for (const TextRun& run : runs) out += run.text;
  return out;
}

// xdg-open with the address as its one argument; the child is reaped on a
// thread of its own so the caller doesn't wait for the browser.
void openWithSystem(const std::string& address) {
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(address.c_str()), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0) return;
  std::thread([child] {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace VornShared::views
