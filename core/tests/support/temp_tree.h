// Temporary trees for the tests of snapshots and clones.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace snapshot_test {

class TempDir {
 public:
  TempDir() {
    // A writable array, because mkdtemp puts the chosen name into it in place.
    char pattern[] = "/tmp/snapshot-test-XXXXXX";
    // Symlinks are resolved, so paths under here compare equal to ones the code under test has
    // resolved, even where /tmp is itself a link.
    path_ = std::filesystem::canonical(mkdtemp(pattern));
  }
  ~TempDir() {
    // Make every folder writable again so the clean-up can't fail.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      // Done before the iterator steps on, which is when it opens this folder to go down into it.
      // Links are left out because chmod follows them and could change something outside the tree.
      if (it->is_directory() && !it->is_symlink()) chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  // Replaces what the file held; binary mode keeps the bytes as given.
  std::ofstream(path, std::ios::binary) << text;
}

inline mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  // Drops the file type and special bits: 0100644 gives 0644.
  return st.st_mode & 0777;
}

inline std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace snapshot_test
