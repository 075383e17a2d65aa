// The files Vorn writes for itself, found replaced by something that is no
// file of ours (a FIFO, a link to /dev/zero, a folder, a huge file): each
// reader gives its fallback at once, never hangs, throws or fills memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "base/json/state_file.h"
#include "settings/settings.h"
#include "support/temp_tree.h"
#include "talk/wire.h"
#include "task/folders.h"
#include "transfer/unpack/unpack.h"

namespace {

namespace fs = std::filesystem;
using snapshot_test::TempDir;

// Past every reader's cap; sparse, so it costs no disk.
constexpr off_t kHuge = off_t{300} << 20;

struct Planted {
  const char* what;
  std::function<void(const fs::path&)> plant;
};

const Planted kPlanted[] = {
    {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
    {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
    {"a huge file",
     [](const fs::path& at) {
       snapshot_test::write(at, "{}");
       ASSERT_EQ(::truncate(at.c_str(), kHuge), 0);
     }},
};

struct Reader {
  const char* name;
  fs::path file;                                   // relative to the folder
  std::function<bool(const fs::path&)> fell_back;  // given the folder
};

const Reader kReaders[] = {
    {"settings", "settings.json",
     [](const fs::path& dir) { return settings::Settings::load_from(dir / "settings.json") == settings::Settings{}; }},
    {"task preferences", "tasks.json",
     [](const fs::path& dir) { return task::Prefs::load_from(dir / "tasks.json") == task::Prefs{}; }},
    {"talk wire agent file", "mcp/x.agent",
     [](const fs::path& dir) { return talk::Tokens::load(dir).wired().empty(); }},
    {"received-project record", "projects/p.json",
     [](const fs::path& dir) {
       return !transfer::unpack::Machine{dir / "workspace", dir}.record("p");
     }},
    {"state file", "spend.json", [](const fs::path& dir) { return !json::state_text(dir / "spend.json").has_value(); }},
};

TEST(OwnFiles, EachReaderFallsBackWhenItsFileIsNoFile) {
  for (const auto& reader : kReaders)
    for (const auto& planted : kPlanted) {
      TempDir dir;
      fs::create_directories((dir.path() / reader.file).parent_path());
      planted.plant(dir.path() / reader.file);
      EXPECT_TRUE(reader.fell_back(dir.path())) << reader.name << " with " << planted.what;
    }
}

TEST(OwnFiles, AStateFileThatIsNoFileSaysWhy) {
  struct Case {
    const Planted& planted;
    std::string why;
  } cases[] = {
      {kPlanted[0], "it isn't a plain file"},
      {kPlanted[1], "it isn't a plain file"},
      {kPlanted[2], "it isn't a plain file"},
      {kPlanted[3], "it holds more than 256 MiB"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    c.planted.plant(dir / "away.json");
    auto text = json::state_text(dir / "away.json");
    ASSERT_FALSE(text) << c.planted.what;
    EXPECT_EQ(text.error(), c.why) << c.planted.what;
  }
}

}  // namespace
