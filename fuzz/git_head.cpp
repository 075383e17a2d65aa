// A folder's branch from git's files as an agent may leave them: a
// ".git" file ("gitdir:") and the HEAD it leads to, of any bytes. The
// input's first line is the ".git" file, the rest HEAD.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "session/project.h"

namespace {

namespace fs = std::filesystem;

const fs::path& dir() {
  static const fs::path path = [] {
    std::string d = (fs::temp_directory_path() / "git-head-fuzz-XXXXXX").string();
    const fs::path made(mkdtemp(d.data()));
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
  std::ofstream(dir() / "main" / ".git" / "HEAD", std::ios::binary | std::ios::trunc) << head;
  std::ofstream(dir() / "tree" / ".git", std::ios::binary | std::ios::trunc) << link;
  (void)session::branch_of(dir() / "main");
  (void)session::branch_of(dir() / "tree");
  return 0;
}
