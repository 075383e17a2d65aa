#include "vornshared/views/links.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>

extern char** environ;

namespace VornShared::views {

std::string plainText(const StyledText& runs) {
  std::string out;
  for (const TextRun& run : runs) out += run.text;
  return out;
}

namespace {

std::mutex openerLock;
SystemOpener replaced;

// xdg-open with the address as its one argument; the child is reaped on a
// thread of its own so the caller doesn't wait for the browser.
void xdgOpen(const std::string& address) {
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

}  // namespace

void openWithSystem(const std::string& address) {
  SystemOpener opener;
  {
    std::lock_guard lock(openerLock);
    opener = replaced;
  }
  if (opener)
    opener(address);
  else
    xdgOpen(address);
}

void useSystemOpener(SystemOpener opener) {
  std::lock_guard lock(openerLock);
  replaced = std::move(opener);
}

}  // namespace VornShared::views
