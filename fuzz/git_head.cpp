// A folder's branch from git's files as an agent may leave them: a
// ".git" file ("gitdir:") and the HEAD it leads to, of any bytes. The
// input's first line is the ".git" file, the rest HEAD.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "scratch.h"
#include "session/project.h"

namespace {

namespace fs = std::filesystem;

const fs::path& dir() {
  static const fs::path path = [] {
    const fs::path& made = fuzz_support::scratch();
    fs::create_directories(made / "main" / ".git");
    fs::create_directories(made / "tree");
    return made;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto newline = bytes.find('\n');
  const std::string link = bytes.substr(0, newline);
  const std::string head = newline == std::string::npos ? bytes : bytes.substr(newline + 1);
  fuzz_support::put(dir() / "main" / ".git" / "HEAD", head);
  fuzz_support::put(dir() / "tree" / ".git", link);
  (void)session::branch_of(dir() / "main");
  (void)session::branch_of(dir() / "tree");
  return 0;
}
