// Reading files others write: only regular files, never blocking, never
// past the reader's cap, links only where asked for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "base/files/files.h"

namespace {

namespace fs = std::filesystem;
using files::Links;

// A fresh folder, removed with what it holds when the value goes.
class TempHome {
 public:
  // mkdtemp writes the final name over the X's, so it needs a buffer it may change. If it fails,
  // dir_ stays empty.
  TempHome() {
    std::string pattern = (fs::temp_directory_path() / "files-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  }
  ~TempHome() {
    // The overload with an error code doesn't throw file system errors, which a destructor must
    // not let out. Links are removed themselves, not what they point to.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

// The temporary stream closes at the end of the statement, so the text is written out when this
// returns.
void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(Files, ReadsOnlyRegularFilesWithinTheCap) {
  TempHome home;
  const fs::path dir = home.dir();
  write_file(dir / "plain", "0123456789");
  // Nobody opens the other end, so a reader that waits for a writer would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // A device that never ends: reading until the end of the file would not stop.
  fs::create_symlink("/dev/zero", dir / "zero");
  fs::create_symlink(dir / "plain", dir / "link");
  fs::create_symlink(dir / "fifo", dir / "fifo-link");
  fs::create_directories(dir / "folder");

  // The cap is inclusive: ten bytes pass with a cap of 10, and with 9 the read fails instead of
  // giving the first nine.
  struct Case {
    const char* name;
    std::size_t cap;
    Links links;
    std::optional<std::string> read;
  } cases[] = {
      {"plain", 10, Links::refuse, "0123456789"},       {"plain", 9, Links::refuse, std::nullopt},  // over the cap
      {"fifo", 1 << 20, Links::follow, std::nullopt},   {"zero", 1 << 20, Links::follow, std::nullopt},
      {"zero", 1 << 20, Links::refuse, std::nullopt},   {"link", 10, Links::refuse, std::nullopt},
      {"link", 10, Links::follow, "0123456789"},        {"fifo-link", 1 << 20, Links::follow, std::nullopt},
      {"folder", 1 << 20, Links::follow, std::nullopt}, {"missing", 1 << 20, Links::follow, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(files::read(dir / c.name, c.cap, c.links), c.read) << c.name << " cap " << c.cap;
}

TEST(Files, ReadsASliceOfAnOpenedFile) {
  TempHome home;
  write_file(home.dir() / "plain", "0123456789");
  auto file = files::open(home.dir() / "plain");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size, 10u);
  // A slice is cut short at the file's end: 100 bytes from 6 give "6789". Starting at the end or
  // beyond it gives empty text, not a failure.
  struct Case {
    std::uint64_t at;
    std::size_t cap;
    std::string read;
  } cases[] = {{0, 4, "0123"}, {6, 100, "6789"}, {10, 4, ""}, {20, 4, ""}};
  for (const Case& c : cases) EXPECT_EQ(files::read_at(*file, c.at, c.cap), c.read) << c.at;
}

// Each look at it is three seconds after the last, as on a file system
// that gives a slice only every few seconds.
class Slow : public clocks::Clock {
 public:
  // Time passes only by being asked for, three seconds a call, so the test itself takes no real
  // time.
  clocks::Steady now() override { return at_ += std::chrono::seconds(3); }
  clocks::Wall wall() override { return {}; }
  void sleep(clocks::Duration) override {}

 private:
  clocks::Steady at_;
};

TEST(Files, GivesUpAReadThatTakesTooLong) {
  TempHome home;
  write_file(home.dir() / "small", "0123456789");
  write_file(home.dir() / "large", std::string(1 << 20, 'x'));
  Slow slow;
  // The small file must get through on the same clock: being slow alone is no failure.
  EXPECT_EQ(files::read(home.dir() / "small", 1 << 20, Links::refuse, slow), "0123456789");
  // Cleared so that the ETIMEDOUT below can only come from this read.
  errno = 0;
  EXPECT_EQ(files::read(home.dir() / "large", 2 << 20, Links::refuse, slow), std::nullopt);
  EXPECT_EQ(errno, ETIMEDOUT);
  // The same file and cap without the slow clock give all the bytes, so neither the size nor the
  // cap caused the failure above.
  EXPECT_EQ(files::read(home.dir() / "large", 2 << 20)->size(), 1u << 20);
}

}  // namespace
