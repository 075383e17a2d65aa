/*
 * Tests the secret stores through their common interface. SecretStoreTest runs the shared contract
 * on a file store and on a memory store, while SecretFileStore adds what only files have: modes,
 * links, temporary files and odd items left by others. Both use a fresh temporary folder, and the
 * file tests reach behind the store to spoil or inspect what lies in "vorn-keychain" there.
 */
#include "common/secret_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  // A path that can't be read leaves st zeroed, so a missing item gives mode 0 and fails the
  // comparisons below.
  lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

class SecretStoreTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/secret-store-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    // The parameter picks the store: true for files, false for memory. The file store's root is a
    // name inside dir_ that this fixture doesn't create, so the store has to.
    if (GetParam())
      store_ = std::make_unique<secret_store::FileStore>(dir_ / "vorn-keychain");
    else
      store_ = std::make_unique<secret_store::MemoryStore>();
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  std::unique_ptr<secret_store::Store> store_;
};

TEST_P(SecretStoreTest, SetGetRemove) {
  auto& s = *store_;
  // A missing item is a success that holds no value; an error would make value() throw here.
  EXPECT_EQ(s.get("dev.panex.wendle", "model-provider").value(), std::nullopt);
  ASSERT_TRUE(s.set("dev.panex.wendle", "model-provider", "sk-one"));
  // Setting an item again replaces its secret. The service ending in "-work" must stay apart
  // although its name begins with the other's.
  ASSERT_TRUE(s.set("dev.panex.wendle", "model-provider", "sk-two"));
  ASSERT_TRUE(s.set("dev.panex.wendle-work", "model-provider", "sk-work"));
  EXPECT_EQ(s.get("dev.panex.wendle", "model-provider").value(), "sk-two");
  EXPECT_EQ(s.get("dev.panex.wendle-work", "model-provider").value(), "sk-work");
  ASSERT_TRUE(s.remove("dev.panex.wendle", "model-provider"));
  EXPECT_TRUE(s.remove("dev.panex.wendle", "model-provider"));  // already gone
  EXPECT_EQ(s.get("dev.panex.wendle", "model-provider").value(), std::nullopt);
  EXPECT_EQ(s.get("dev.panex.wendle-work", "model-provider").value(), "sk-work");
}

TEST_P(SecretStoreTest, AccountsOfOneServiceSorted) {
  auto& s = *store_;
  EXPECT_TRUE(s.accounts("svc").empty());
  // Stored out of order so that the sorted result can't be just the order of insertion.
  for (const char* account : {"b", "c", "a"}) ASSERT_TRUE(s.set("svc", account, "x"));
  ASSERT_TRUE(s.set("svc-other", "z", "x"));
  EXPECT_EQ(s.accounts("svc"), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_TRUE(s.remove("svc", "b"));
  EXPECT_EQ(s.accounts("svc"), (std::vector<std::string>{"a", "c"}));
}

INSTANTIATE_TEST_SUITE_P(Stores, SecretStoreTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

// A fixture of its own lets the tests below run on files only; the tests registered for the base
// class aren't repeated for it.
class SecretFileStore : public SecretStoreTest {};

TEST_P(SecretFileStore, PrivateFoldersAndFiles) {
  // The line feed at the end belongs to the secret and must come back with it.
  ASSERT_TRUE(store_->set("svc", "acct", "secret\n"));
  auto root = dir_ / "vorn-keychain";
  EXPECT_EQ(mode_of(root), 0700u);
  EXPECT_EQ(mode_of(root / "svc"), 0700u);
  EXPECT_EQ(mode_of(root / "svc" / "acct"), 0600u);
  EXPECT_EQ(store_->get("svc", "acct").value(), "secret\n");
}

TEST_P(SecretFileStore, NamesCannotLeaveTheFolder) {
  // Each name is tried both as a service and as an account, since either becomes part of a path.
  for (const char* bad : {"", ".", "..", "../x", "a/b", ".hidden"}) {
    EXPECT_FALSE(store_->set(bad, "acct", "s")) << bad;
    EXPECT_FALSE(store_->set("svc", bad, "s")) << bad;
    EXPECT_FALSE(store_->get("svc", bad)) << bad;
  }
  // This is where the service "../x" would have ended up, one level above the store's root.
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

TEST_P(SecretFileStore, AccountsLeaveOutTemporaryFiles) {
  ASSERT_TRUE(store_->set("svc", "acct", "s"));
  // A temporary file begins with a dot, which no account may do, so a half-written secret can't
  // show up as an item. A folder isn't an item either.
  std::ofstream(dir_ / "vorn-keychain" / "svc" / ".acct.tmp-1-0") << "half";
  fs::create_directories(dir_ / "vorn-keychain" / "svc" / "folder");
  EXPECT_EQ(store_->accounts("svc"), (std::vector<std::string>{"acct"}));
  EXPECT_TRUE(store_->accounts("..").empty());
}

TEST_P(SecretFileStore, RefusesAFolderOthersCanEnter) {
  auto root = dir_ / "vorn-keychain";
  fs::create_directories(root / "svc");
  // The mode is set by hand because the one create_directories leaves depends on the umask.
  chmod(root.c_str(), 0755);
  EXPECT_FALSE(store_->set("svc", "acct", "s"));
}

TEST_P(SecretFileStore, StandardFollowsDataHome) {
  auto standard = secret_store::FileStore::standard(env::Fixed{{"XDG_DATA_HOME", dir_.string()}});
  ASSERT_TRUE(standard.set("svc", "acct", "s"));
  // store_ didn't write this item. Finding it shows that the standard store uses "vorn-keychain"
  // inside the data home, and that get reads what is on disk.
  EXPECT_EQ(store_->get("svc", "acct").value(), "s");
}

// Whatever another program left at an item's path is never waited on nor
// read whole: only a missing item is "none", anything else an error.
TEST_P(SecretFileStore, AnItemThatIsntASmallFileIsAnError) {
  auto folder = dir_ / "vorn-keychain" / "svc";
  ASSERT_TRUE(store_->set("svc", "plain", "s"));
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
  // open would hang the test.
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  // The link leads to a good item in the same folder, so only its being a link can cause the
  // error.
  fs::create_symlink("plain", folder / "link");
  fs::create_directories(folder / "folder");
  // One byte more than 1 MiB.
  std::ofstream(folder / "huge") << std::string((1 << 20) + 1, 'x');
  for (const char* account : {"fifo", "link", "folder", "huge"}) {
    auto got = store_->get("svc", account);
    EXPECT_FALSE(got) << account;
  }
  EXPECT_EQ(store_->get("svc", "missing").value(), std::nullopt);
}

// The folders are checked at every write, not only at the first: one
// opened to others, or swapped for a link, after a good write stops the
// next, and nothing lands where the link points.
TEST_P(SecretFileStore, EveryWriteChecksTheFolders) {
  auto root = dir_ / "vorn-keychain";
  auto elsewhere = dir_ / "elsewhere";
  fs::create_directories(elsewhere);
  chmod(elsewhere.c_str(), 0700);
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::function<void()> mend;
  };
  // Each spoil has a mend that undoes it, so the next case starts from a working store and the old
  // secret can be read again.
  const Case cases[] = {
      {"root open to others", [&] { chmod(root.c_str(), 0755); }, [&] { chmod(root.c_str(), 0700); }},
      {"service open to others", [&] { chmod((root / "svc").c_str(), 0770); },
       [&] { chmod((root / "svc").c_str(), 0700); }},
      {"service a link",
       [&] {
         fs::rename(root / "svc", dir_ / "svc-aside");
         // The target is private too, so its mode gives no reason to refuse; the link itself must.
         fs::create_directory_symlink(elsewhere, root / "svc");
       },
       [&] {
         // fs::remove deletes the link and not the folder behind it. It has to go first, as a
         // folder can't be renamed onto a link.
         fs::remove(root / "svc");
         fs::rename(dir_ / "svc-aside", root / "svc");
       }},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store_->set("svc", "acct", "before")) << c.name;
    c.spoil();
    EXPECT_FALSE(store_->set("svc", "acct", "after")) << c.name;
    c.mend();
    // The refused write must leave the earlier secret whole.
    EXPECT_EQ(store_->get("svc", "acct").value(), "before") << c.name;
  }
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A writer that died before its rename left its temporary file in the
// service's folder: the store's first write of that item clears it.
TEST_P(SecretFileStore, ClearsTheTemporaryFileOfADeadWriter) {
  auto folder = dir_ / "vorn-keychain" / "svc";
  // Creates the service's folder through another account, so that the later write of "acct" is
  // this store's first for that item.
  ASSERT_TRUE(store_->set("svc", "other", "s"));
  // Gives a process id that was real and is now dead. The wait matters: until it is reaped, an
  // ended child still counts as an existing process.
  pid_t dead = fork();
  // _exit leaves the child at once, without running the exit handlers it copied from the test
  // program.
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  // The name carries the account and the writer's process id, for example ".acct.tmp-4321-0".
  auto stale = folder / (".acct.tmp-" + std::to_string(dead) + "-0");
  std::ofstream(stale) << "half";

  ASSERT_TRUE(store_->set("svc", "acct", "whole"));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(store_->get("svc", "acct").value(), "whole");
  EXPECT_EQ(store_->accounts("svc"), (std::vector<std::string>{"acct", "other"}));
}

// Only true is given, since these tests look for files under dir_ that a memory store wouldn't
// make.
INSTANTIATE_TEST_SUITE_P(File, SecretFileStore, ::testing::Values(true));

}  // namespace
