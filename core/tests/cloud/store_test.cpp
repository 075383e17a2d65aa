/*
 * Exercises the host's identity file and the private writer beneath it, against real files in a
 * temporary folder. The HostIdentity tests mostly write JSON text, load it, look at the fields,
 * save and compare what came out, so reading and writing are checked against each other. A load
 * has three outcomes that callers must tell apart: an identity, none because no file is there, or
 * an error whose `invalid` flag says whether the content or the access was at fault. The
 * write_private tests then cover modes, replacement, leftovers and failures.
 */
#include "cloud/store/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/env/env.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using cloud::store::HostIdentity;
using snapshot_test::mode_of;
using snapshot_test::read;
using snapshot_test::TempDir;
using snapshot_test::write;

// These three have the lengths that HostIdentity::fresh gives: 44 characters of base64, 32 hex
// digits and 64 hex digits. Loading checks the key's content, so a text put here has to pass that
// check or every test built on `minimal` fails.
constexpr const char* kKey = "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=";
constexpr const char* kRoom = "0123456789abcdef0123456789abcdef";
constexpr const char* kSecret = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Every key of the file, in its order, as `save` writes it.
const std::string kFull = R"({
  "v": 1,
  "room": "0123456789abcdef0123456789abcdef",
  "owner_secret": "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff",
  "key": "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=",
  "seq": 18446744073709551615,
  "devices": [
    {
      "device_id": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
      "kind": "mac",
      "name": "Studio",
      "hpke_key": "ZWZnaGlqa2xtbm9wcXJzdHV2d3h5ent8fX5/gIGCg4Q=",
      "signing_key": null,
      "token_hash": "t1",
      "last_seq": 12,
      "paired_at": 1700000000,
      "last_seen": -5
    },
    {
      "device_id": "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
      "kind": "phone",
      "name": "Pocket é",
      "hpke_key": "k2",
      "signing_key": "BPk=",
      "token_hash": "t2",
      "last_seq": 0,
      "paired_at": 1700000100,
      "via": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
      "last_seen": 1700000200
    }
  ],
  "retired": [
    {
      "room": "ffffffffffffffffffffffffffffffff",
      "owner_secret": "s",
      "key": "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=",
      "close_at": 1700086400
    }
  ],
  "pairing": {
    "pair_id": "cccccccccccccccccccccccccccccccc",
    "otc_hash": "h",
    "expires_at": 1700000600,
    "tries": 4294967295
  },
  "back": [
    {
      "request_id": "r1",
      "project": "demo",
      "task_id": "t-9",
      "asked_at": 1700000300,
      "device_name": "Pocket é"
    },
    {
      "request_id": "r2",
      "project": "demo",
      "task_id": null,
      "asked_at": -1,
      "device_name": "Pocket é"
    }
  ],
  "opened": true
})";

// Builds the smallest file that loads: v, room, owner_secret, key and seq, with seq 3. `more` is
// pasted in just before the closing brace, so it has to start with a comma. It may repeat a key
// that is already there, which is how the duplicate cases are made.
std::string minimal(std::string_view more = "") {
  return std::string(R"({"v":1,"room":")") + kRoom + R"(","owner_secret":")" + kSecret + R"(","key":")" + kKey +
         R"(","seq":3)" + std::string(more) + "}";
}

// gtest builds a new fixture for each test, so every test begins with its own folder and no
// host.json in it.
class HostFile : public ::testing::Test {
 protected:
  TempDir dir_;
  // Initialised from dir_, so it has to stay declared after it: members are initialised in the
  // order of their declaration.
  fs::path file_ = dir_ / "host.json";
};

// The comparison with kFull pins key order, indentation, the unescaped é and the lack of a final
// newline all at once. A new field in the file format therefore has to be added to kFull at the
// place where `save` writes it.
TEST_F(HostFile, FullFileLoadsAndSavesBackByteForByte) {
  write(file_, kFull);
  // The result has two layers: the outer one holds an error, the inner one is empty when there is
  // no file. Both are asserted before `**loaded` is taken, since reading through either one empty
  // is undefined.
  auto loaded = HostIdentity::load(file_);
  ASSERT_TRUE(loaded) << loaded.error().text;
  ASSERT_TRUE(*loaded);
  const HostIdentity& id = **loaded;
  // 18446744073709551615 is the largest 64-bit unsigned value. A reader that went through a double
  // or a signed integer would not give it back exactly.
  EXPECT_EQ(id.seq, UINT64_MAX);
  ASSERT_EQ(id.devices.size(), 2u);
  // The signing_key of the first device is null in the text and its via is missing, yet both read
  // as nullopt. Saving has to treat them differently to give the same bytes: an empty signing_key
  // is written as null, an empty via is left out.
  EXPECT_EQ(id.devices[0].signing_key, std::nullopt);
  EXPECT_EQ(id.devices[0].via, std::nullopt);
  EXPECT_EQ(id.devices[0].last_seen, -5);
  EXPECT_EQ(id.devices[1].via, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
  ASSERT_TRUE(id.pairing);
  EXPECT_EQ(id.pairing->tries, UINT32_MAX);
  ASSERT_EQ(id.back.size(), 2u);
  EXPECT_EQ(id.back[0].task_id, "t-9");
  EXPECT_EQ(id.back[1].task_id, std::nullopt);
  EXPECT_TRUE(id.opened);

  // The folder "again" doesn't exist yet, so the save has to make it as well as the file.
  fs::path again = dir_ / "again" / "host.json";
  ASSERT_TRUE(id.save(again));
  EXPECT_EQ(read(again), kFull);
  EXPECT_EQ(mode_of(again), 0600u);
}

// The device here lacks signing_key, last_seq, via and last_seen, the back entry lacks task_id,
// and the top level lacks retired, pairing and opened. None of these may make a load fail.
TEST_F(HostFile, AbsentPartsTakeTheirDefaultsAndAreWrittenOut) {
  write(file_, minimal(R"(,"devices":[{"device_id":"d1","kind":"mac","name":"M","hpke_key":"k","token_hash":"h",)"
                       R"("paired_at":7}],"back":[{"request_id":"r","project":"p","asked_at":1,"device_name":"n"}])"));
  auto loaded = HostIdentity::load(file_);
  // The message tells the two failures apart: "none" when the load succeeded but found no
  // identity, otherwise the error's text.
  ASSERT_TRUE(loaded && *loaded) << (loaded ? "none" : loaded.error().text);
  const HostIdentity& id = **loaded;
  EXPECT_TRUE(id.retired.empty());
  EXPECT_FALSE(id.pairing);
  EXPECT_FALSE(id.opened);
  ASSERT_EQ(id.devices.size(), 1u);
  EXPECT_EQ(id.devices[0].last_seq, 0u);
  EXPECT_EQ(id.devices[0].last_seen, 0);

  // Saving over the file just loaded shows which defaults become visible keys, which matters to
  // anything else that reads the file.
  ASSERT_TRUE(id.save(file_));
  auto saved = nlohmann::ordered_json::parse(read(file_));
  EXPECT_EQ(saved["retired"], nlohmann::ordered_json::array());
  EXPECT_TRUE(saved["pairing"].is_null());
  EXPECT_EQ(saved["opened"], false);
  const auto& device = saved["devices"][0];
  // `contains` goes first because `device` is a const reference, and operator[] with a key that
  // isn't there is undefined on a const json object.
  EXPECT_TRUE(device.contains("signing_key") && device["signing_key"].is_null());
  EXPECT_FALSE(device.contains("via"));
  EXPECT_EQ(device["last_seq"], 0);
  EXPECT_EQ(device["last_seen"], 0);
  EXPECT_TRUE(saved["back"][0].contains("task_id") && saved["back"][0]["task_id"].is_null());
}

// Strange keys are put at three levels: top, inside pairing and inside a device. They must not
// stop the load, but they don't survive it either, because the save writes from the loaded fields.
TEST_F(HostFile, UnknownKeysAnywhereAreDroppedOnTheNextSave) {
  write(file_, minimal(R"(,"later":1,"pairing":{"pair_id":"p","otc_hash":"h","expires_at":1,"tries":0,"x":[]},)"
                       R"("devices":[{"device_id":"d","kind":"phone","name":"n","hpke_key":"k","token_hash":"h",)"
                       R"("paired_at":1,"colour":"red"}])"));
  auto loaded = HostIdentity::load(file_);
  ASSERT_TRUE(loaded && *loaded);
  ASSERT_TRUE((*loaded)->save(file_));
  std::string text = read(file_);
  // The x is searched for with its quotes, so that a letter x inside some other value can't match.
  for (const char* gone : {"later", "\"x\"", "colour"}) EXPECT_EQ(text.find(gone), std::string::npos) << gone;
  auto reloaded = HostIdentity::load(file_);
  ASSERT_TRUE(reloaded && *reloaded);
  // Equality with the first load shows that dropping the strange keys cost none of the known
  // fields.
  EXPECT_EQ(**reloaded, **loaded);
}

// Shape is judged before the key's content: the cases with "key":"k" still report their missing
// field or the bad number, not the key. The message about a key made here comes when the shape is
// right and the key alone is wrong.
TEST_F(HostFile, BadFilesFailWithOneLineAndStayAsTheyWere) {
  struct Case {
    std::string text;
    std::string error;  // a part of the one line
  } cases[] = {
      {R"({"v":1,"room":"r","owner_secret":"s","key":")" + std::string(kKey) + R"("})", "missing field `seq`"},
      {R"({"room":"r","owner_secret":"s","key":"k","seq":1})", "missing field `v`"},
      {R"({"v":1,"owner_secret":"s","key":"k","seq":1})", "missing field `room`"},
      {R"({"v":1,"room":"r","key":"k","seq":1})", "missing field `owner_secret`"},
      {R"({"v":1,"room":"r","owner_secret":"s","seq":1})", "missing field `key`"},
      {minimal(R"(,"seq":4)"), "duplicate field `seq`"},
      {minimal(R"(,"devices":[{"device_id":"d","device_id":"e"}])"), "duplicate field `device_id`"},
      {minimal(R"(,"devices":[{"device_id":"d","kind":"mac","name":"n","hpke_key":"k","paired_at":1}])"),
       "missing field `token_hash`"},
      {minimal(R"(,"back":[{"request_id":"r","project":"p","asked_at":1}])"), "missing field `device_name`"},
      {minimal(R"(,"pairing":{"pair_id":"p","otc_hash":"h","expires_at":1})"), "missing field `tries`"},
      {minimal(R"(,"retired":[{"room":"r","owner_secret":"s","key":"k"}])"), "missing field `close_at`"},
      {minimal(R"(,"opened":"yes")"), "expected a boolean"},
      {R"({"v":1,"room":"r","owner_secret":"s","key":"k","seq":-1})", "u64"},
      // The record as an array of its values is no host.json.
      {std::string(R"([1,"r","s",")") + kKey + R"(",3])", "expected struct HostIdentity"},
      {"", "EOF"},
      {minimal() + "\n{}", "trailing characters"},
      {R"({"v":1,"room":"r","owner_secret":"s","key":"not base64!","seq":1})", "host.json holds a key made here"},
      {R"({"v":1,"room":"r","owner_secret":"s","key":"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHw==","seq":1})",
       "host.json holds a key made here"},
  };
  // For example minimal(",\"seq\":4") ends in "seq":3,"seq":4} and has to fail as a duplicate, not
  // load with either number.
  for (const auto& c : cases) {
    write(file_, c.text);
    auto loaded = HostIdentity::load(file_);
    ASSERT_FALSE(loaded) << c.text;
    // `invalid` marks content that was read and refused. A path that can't be read gives an error
    // without it, as the next test shows.
    EXPECT_TRUE(loaded.error().invalid) << c.text;
    EXPECT_NE(loaded.error().text.find(c.error), std::string::npos) << c.text << " → " << loaded.error().text;
    EXPECT_EQ(loaded.error().text.find('\n'), std::string::npos) << loaded.error().text;
    // Read again after each failure, because a load that repaired or replaced a bad file would
    // lose the secrets still in it.
    EXPECT_EQ(read(file_), c.text) << "the file is left as it is";
  }
}

TEST_F(HostFile, MissingFileIsNoneAndAnUnreadableOneAnError) {
  auto missing = HostIdentity::load(file_);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);

  // This makes a folder with the name of the file, so something is there but can't be read as a
  // file. That has to be an error and not "none", or a caller could take it for a first run.
  fs::create_directories(file_);
  auto folder = HostIdentity::load(file_);
  ASSERT_FALSE(folder);
  EXPECT_FALSE(folder.error().invalid);
  EXPECT_NE(folder.error().text.find(file_.string()), std::string::npos) << folder.error().text;
  // The empty folder has to go first, since create_symlink throws when the name is taken.
  fs::remove(file_);

  // A link is not followed to a file elsewhere.
  write(dir_ / "elsewhere.json", minimal());
  // The link's target holds a text that would load, so the refusal can't come from the content.
  fs::create_symlink(dir_ / "elsewhere.json", file_);
  auto linked = HostIdentity::load(file_);
  ASSERT_FALSE(linked);
  EXPECT_FALSE(linked.error().invalid);
}

// The lengths follow from the encodings: 16 bytes make 32 hex digits, 32 bytes make 64, and 32
// bytes in base64 make 44 characters with padding.
TEST_F(HostFile, FreshIdentityHasNewSecretsAndNothingElse) {
  auto a = HostIdentity::fresh();
  auto b = HostIdentity::fresh();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->room.size(), 32u);
  EXPECT_EQ(a->owner_secret.size(), 64u);
  EXPECT_EQ(a->key.size(), 44u);
  EXPECT_EQ(a->room.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(a->owner_secret.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(a->v, 1u);
  EXPECT_EQ(a->seq, 0u);
  EXPECT_TRUE(a->devices.empty() && a->retired.empty() && a->back.empty());
  EXPECT_FALSE(a->pairing);
  EXPECT_FALSE(a->opened);
  EXPECT_TRUE(a->key_pair());
  // Two identities made in a row must differ in each of the three secrets, so none of them may be
  // a constant or be derived from the time in seconds.
  EXPECT_NE(a->room, b->room);
  EXPECT_NE(a->owner_secret, b->owner_secret);
  EXPECT_NE(a->key, b->key);

  ASSERT_TRUE(a->save(file_));
  auto loaded = HostIdentity::load(file_);
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(**loaded, *a);
}

// The pointer leads into `devices` itself, so writing last_seq through it shows up in devices[0].
// Ids are compared with their case, and an id that isn't there gives null.
TEST_F(HostFile, DeviceFindsTheFirstOfItsIdForChange) {
  HostIdentity id;
  id.devices = {{.device_id = "d1", .name = "first"}, {.device_id = "d2"}, {.device_id = "d1", .name = "second"}};
  auto* d = id.device("d1");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->name, "first");
  d->last_seq = 9;
  EXPECT_EQ(id.devices[0].last_seq, 9u);
  EXPECT_EQ(id.device("D1"), nullptr);
  EXPECT_EQ(id.device(""), nullptr);
}

// Folders made on the way get 0700 and the file 0600, while a folder that was there before is not
// touched.
TEST(CloudWritePrivate, MakesMissingFoldersPrivateAndTheFileOwnerOnly) {
  TempDir dir;
  fs::path file = dir / "dir/sub/file.json";
  ASSERT_TRUE(cloud::store::write_private(file, "one"));
  EXPECT_EQ(read(file), "one");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(dir / "dir"), 0700u);
  EXPECT_EQ(mode_of(dir / "dir/sub"), 0700u);
  ASSERT_TRUE(cloud::store::write_private(file, "two"));
  EXPECT_EQ(read(file), "two");
  size_t entries = 0;
  // The second write replaced the file, so one entry is expected. A temporary file left beside it
  // would make two.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "dir/sub")) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file stays";

  // A folder that is there keeps its own mode.
  fs::create_directories(dir / "open");
  // The mode is set outright because the one create_directories gives depends on the process's
  // umask.
  chmod((dir / "open").c_str(), 0755);
  ASSERT_TRUE(cloud::store::write_private(dir / "open/f", "x"));
  EXPECT_EQ(mode_of(dir / "open"), 0755u);
}

TEST(CloudWritePrivate, ReportsTheFirstFailureAndKeepsTheOldFile) {
  TempDir dir;
  write(dir / "plain", "not a folder");
  // "plain" is a file, so making "plain/sub" fails on the way. The error that comes back is the
  // one from that first step, not from a later attempt to open f.json.
  auto under_file = cloud::store::write_private(dir / "plain/sub/f.json", "x");
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error(), std::errc::not_a_directory);

  // The target is a folder: the rename fails, what was there stays.
  fs::create_directories(dir / "target/inside");
  auto onto_folder = cloud::store::write_private(dir / "target", "x");
  ASSERT_FALSE(onto_folder);
  EXPECT_TRUE(fs::is_directory(dir / "target/inside"));
}

}  // namespace
