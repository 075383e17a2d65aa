/*
 * Checks the transfer archive at three levels: the manifest's JSON, single tar headers, and whole
 * zstd-compressed archives. In an archive the manifest comes first, then the entries, then tar's
 * end marker. read() checks the manifest itself and hands the later entries to a step, which pulls
 * their content through e.data and can stop the reading by returning an error. Archives come
 * either from the Writer, called as manifest, entries, finish, or from raw(), which compresses
 * hand-built tar bytes for input the Writer wouldn't produce.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zstd.h>

#include "process/process.h"
#include "tar/tar.h"
#include "transfer/archive/reader.h"
#include "transfer/archive/writer.h"
#include "transfer_fixture.h"

namespace {

using namespace transfer;
using namespace transfer::archive;
using transfer_test::TransferTest;

// Its optional parts are left unset. The 2 files and 10 bytes are only claims: several tests pair
// this manifest with other contents and still read the archive, so the reader doesn't hold the
// counts against the entries.
Manifest sample() {
  Manifest m;
  m.kind = Kind::folder;
  m.project = "site";
  m.origin = Origin{"Studio", "~/site"};
  m.made_at = 1700000000;
  m.files = 2;
  m.bytes = 10;
  return m;
}

// The text is compared whole, so the order of the keys and the indentation count as well. Unset
// values are written as null and an empty list as [], rather than being left out.
TEST(TransferManifest, WrittenForm) {
  auto m = sample();
  m.task = TaskRef{.id = "t1"};
  EXPECT_EQ(written(m), R"({
  "v": 1,
  "kind": "folder",
  "project": "site",
  "origin": {
    "mac_name": "Studio",
    "path": "~/site"
  },
  "base": null,
  "sent": null,
  "made_at": 1700000000,
  "files": 2,
  "bytes": 10,
  "skipped": [],
  "handoff": null,
  "task": {
    "id": "t1",
    "title": null,
    "agent": null
  }
})");
  EXPECT_EQ(parse_manifest(written(m)), m);
}

TEST(TransferManifest, ReadForm) {
  // Left without its closing brace, so that each case can add more keys.
  const std::string head = R"({"v": 1, "kind": "git", "project": "p", "made_at": 1, "files": 0, "bytes": 0)";
  auto plain = parse_manifest(head + "}");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->skipped.empty());
  EXPECT_EQ(plain->kind, Kind::git);
  // Unknown keys are ignored, and a base needs no more than its commit.
  EXPECT_TRUE(parse_manifest(head + R"(, "note": "x", "base": {"commit": "c"}})"));
  // Parsing accepts a newer version. It is the archive reader that refuses it, which lets it say
  // so instead of calling the manifest damaged.
  auto v2 = parse_manifest(R"({"v": 2, "kind": "git", "project": "p", "made_at": 1, "files": 0, "bytes": 0})");
  ASSERT_TRUE(v2);
  EXPECT_EQ(v2->v, 2u);
  // In order: no "files", a key given twice even with the same value, a kind in the wrong case, a
  // base without its commit, JSON that isn't an object, and a manifest with nearly everything
  // missing.
  for (std::string bad :
       {std::string(R"({"v": 1, "kind": "git", "project": "p", "made_at": 1, "bytes": 0})"),
        head + R"(, "kind": "git"})",
        std::string(R"({"v": 1, "kind": "Git", "project": "p", "made_at": 1, "files": 0, "bytes": 0})"),
        head + R"(, "base": {"branch": "main"}})", std::string("[1]"), std::string(R"({"kind": "git"})")})
    EXPECT_FALSE(parse_manifest(bad)) << bad;
}

TEST(TransferTar, NamesAndPaxRecords) {
  // A record starts with its own length, digits included. With 90 characters, "path=", the space
  // and the newline make 97, and two digits bring it to 99. With 91 they make 98; two digits would
  // give 100, which needs a third, so the length is 101.
  EXPECT_EQ(tar::pax_record("path", std::string(90, 'a')).size(), 99u);
  EXPECT_EQ(tar::pax_record("path", std::string(91, 'a')).size(), 101u);
  EXPECT_TRUE(tar::fits(std::string(100, 'a')));
  EXPECT_FALSE(tar::fits(std::string(101, 'a')));
  // A longer name fits if it can be cut at a "/" into a prefix of at most 155 and a name of at
  // most 100. Names that aren't ASCII never fit, and their short form has one "_" for the whole
  // "é", not one per byte.
  EXPECT_TRUE(tar::fits(std::string(155, 'p') + "/" + std::string(100, 'n')));
  EXPECT_FALSE(tar::fits(std::string(156, 'p') + "/" + std::string(10, 'n')));
  EXPECT_FALSE(tar::fits("files/café"));
  EXPECT_EQ(tar::short_name("files/café"), "files/caf_");

  // 250 characters with no usable "/": a pax "path" and the last 90 as the name.
  std::string long_name(250, 'x');
  auto h = tar::headers({.name = long_name, .mode = 0644, .size = 0});
  // Three blocks: the header that announces the records, the records themselves, and the entry's
  // own header.
  ASSERT_EQ(h.size(), 3 * tar::block);
  EXPECT_EQ(h.substr(0, 100).find('\0'), 90u);  // "PaxHeaders/" + 90 splits into prefix and name
  EXPECT_EQ(std::string(h.data() + 345, 10), "PaxHeaders");
  EXPECT_EQ(std::string(h.data()), std::string(90, 'x'));
  EXPECT_EQ(h[156], 'x');
  // The record is 260 long: 250 characters, 7 for "path=", space and newline, and 3 digits. That
  // fits one block, so the entry's header starts at 1024.
  EXPECT_EQ(h.substr(512, 260), tar::pax_record("path", long_name));
  auto entry = h.substr(1024);
  EXPECT_EQ(std::string(entry.data()), std::string(90, 'x'));

  // Long and empty link targets go to "linkpath"; a long name comes first.
  auto link = tar::headers({.name = long_name, .type = tar::symlink, .mode = 0777, .link = std::string(150, 't')});
  auto records = link.substr(
      512, tar::pax_record("path", long_name).size() + tar::pax_record("linkpath", std::string(150, 't')).size());
  EXPECT_EQ(records, tar::pax_record("path", long_name) + tar::pax_record("linkpath", std::string(150, 't')));
  // The name fits, but an empty target still needs a record: the header's own link field, at
  // offset 157, gets a placeholder. "13 linkpath=" and its newline are 13 characters.
  auto empty = tar::headers({.name = "files/l", .type = tar::symlink, .mode = 0777, .link = ""});
  EXPECT_EQ(std::string(empty.data() + 1024 + 157), "vorn-long-link");
  EXPECT_EQ(empty.substr(512, 13), tar::pax_record("linkpath", ""));
  // A short target goes straight into the link field, absolute or not, and needs no extra blocks.
  auto absolute = tar::headers({.name = "files/l", .type = tar::symlink, .mode = 0777, .link = "/etc/hosts"});
  ASSERT_EQ(absolute.size(), tar::block);
  EXPECT_EQ(std::string(absolute.data() + 157), "/etc/hosts");
}

TEST(TransferTar, UstarFieldsByteForByte) {
  // Numbers are octal, padded with zeros and ended by a NUL: seven digits in the 8-byte fields,
  // eleven in the 12-byte ones. The time 0x1234 is 4660, octal 11064.
  auto h = tar::ustar("files/a.txt", '0', 0755, 0x1234, 3, "");
  EXPECT_EQ(std::string(h.data() + 100, 8), std::string("0000755\0", 8));
  EXPECT_EQ(std::string(h.data() + 108, 8), std::string("0000000\0", 8));
  EXPECT_EQ(std::string(h.data() + 124, 12), std::string("00000000003\0", 12));
  EXPECT_EQ(std::string(h.data() + 136, 12), std::string("00000011064\0", 12));
  // The literal is split because "\000" in one piece would be read as a single NUL, and the
  // version's two zeros would be lost.
  EXPECT_EQ(std::string(h.data() + 257, 8), std::string("ustar\0"
                                                        "00",
                                                        8));
  EXPECT_EQ(std::string(h.data() + 265, 80), std::string(80, '\0'));  // owner names, devices
  // The checksum adds up all 512 bytes with its own eight counted as spaces. The cast keeps bytes
  // above 127 from being added as negative numbers.
  unsigned sum = 0;
  for (size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
  char want[8];
  snprintf(want, sizeof want, "%06o", sum);
  EXPECT_EQ(std::string(h.data() + 148, 6), want);
  EXPECT_EQ(h[154], '\0');
  EXPECT_EQ(h[155], ' ');
}

class ArchiveTest : public TransferTest {
 protected:
  fs::path archive() const { return dir / "archive.tar.gz"; }
  // The default cap is 1 TiB, far above what these tests write, so it matters only where a test
  // passes its own.
  std::unique_ptr<Writer> writer(uint64_t cap = uint64_t{1} << 40) {
    return std::make_unique<Writer>(std::fopen(archive().c_str(), "wb"), cap, archive());
  }
  // Gives each entry as one string, with "/" after a folder and " -> target" after a link. The
  // manifest isn't among them, since read() doesn't pass it to the step.
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    auto got = read(archive(), [&](Entry& e) -> Done {
      names.push_back(e.name + (e.kind == EntryKind::dir ? "/" : "") + (e.link ? " -> " + e.link->string() : ""));
      return {};
    });
    EXPECT_TRUE(got) << got.error();
    return names;
  }
  // An archive of raw tar bytes, compressed.
  void raw(const std::string& tar) { zstd_file(archive(), tar); }
  // The padding fills the last block, so that whatever is appended next starts on a block
  // boundary, where the reader looks for a header.
  std::string manifest_entry(std::string text = written(sample())) {
    return tar::headers({.name = "vorn-transfer.json", .size = text.size()}) + text + tar::padding(text.size());
  }
  // Reduces a reading to one word or sentence: "read" on success, the message for io_failed, the
  // code for any other refusal. One table can then hold all three.
  std::string refusal() {
    auto got = read(archive(), [](Entry&) -> Done { return {}; });
    if (got) return "read";
    return got.error().kind() == Refused::Code::io_failed ? got.error().error() : std::string(got.error().code());
  }
  Reporter quiet = Reporter::quiet();
};

TEST_F(ArchiveTest, WritesWhatGnuTarAndOurReaderRead) {
  write(dir / "src/run.sh", "#!/bin/sh\n");
  // The two modes show what is kept: 0701 travels whole, while 0666 loses the write bits for group
  // and others and is listed as 0644.
  chmod((dir / "src/run.sh").c_str(), 0701);
  write(dir / "src/notes.txt", "notes");
  chmod((dir / "src/notes.txt").c_str(), 0666);
  auto w = writer();
  ASSERT_TRUE(w->manifest(sample()));
  ASSERT_TRUE(w->dir("files/src", 0755, 5));
  ASSERT_TRUE(w->file("files/src/run.sh", dir / "src/run.sh", quiet));
  ASSERT_TRUE(w->file("files/src/notes.txt", dir / "src/notes.txt", quiet));
  ASSERT_TRUE(w->link("files/src/l", "../x"));
  // Too long for the header and not ASCII, so this name survives only if both tar and our reader
  // take it from the pax record.
  ASSERT_TRUE(w->file("files/" + std::string(200, 'n') + "é.txt", dir / "src/notes.txt", quiet));
  ASSERT_TRUE(w->bytes("deleted.txt", "a\n"));
  auto size = w->finish();
  ASSERT_TRUE(size);
  // By the time finish returns, the whole archive is on disk, though the Writer still exists.
  EXPECT_EQ(*size, fs::file_size(archive()));
  w.reset();

  auto listing = process::run({.program = "tar", .args = {"--zstd", "-tvvf", archive().string()}});
  ASSERT_TRUE(listing && listing->success()) << (listing ? listing->err : listing.error());
  // A file's permission bits travel, but for others' writing.
  EXPECT_NE(listing->out.find("-rwx-----x 0/0              10"), std::string::npos) << listing->out;
  EXPECT_NE(listing->out.find("-rw-r--r-- 0/0               5 "), std::string::npos) << listing->out;
  EXPECT_NE(listing->out.find("files/src/l -> ../x"), std::string::npos);
  EXPECT_NE(listing->out.find(std::string(200, 'n') + "é.txt"), std::string::npos);
  EXPECT_EQ(listing->out.find("vorn-transfer.json"), listing->out.find("vorn"));  // first

  EXPECT_EQ(entries(),
            (std::vector<std::string>{"files/src/", "files/src/run.sh", "files/src/notes.txt", "files/src/l -> ../x",
                                      "files/" + std::string(200, 'n') + "é.txt", "deleted.txt"}));
  auto manifest = manifest_of(archive());
  ASSERT_TRUE(manifest);
  EXPECT_EQ(*manifest, sample());
}

TEST_F(ArchiveTest, CapEndsFullAndNeverPassesIt) {
  // Noise hardly compresses, so a million bytes are sure to run past the cap of 1000.
  auto noise = TransferTest::noise(1000000);
  write(dir / "noise.bin", noise);
  auto w = writer(1000);
  ASSERT_TRUE(w->manifest(sample()));
  // Compression runs beside the reads, so the bytes that pass the cap may
  // come out in a later call than the file's own: finish at the latest.
  auto added = w->file("files/noise.bin", dir / "noise.bin", quiet);
  auto finished = w->finish();
  ASSERT_FALSE(finished);
  EXPECT_TRUE(finished.error().full());
  if (!added) {
    EXPECT_TRUE(added.error().full());
  }
  EXPECT_TRUE(w->bytes("deleted.txt", "a\n").error().full()) << "and every call after";
  w.reset();
  EXPECT_LE(fs::file_size(archive()), 1000u);
}

TEST_F(ArchiveTest, SourceThatShrinksOrIsCancelled) {
  write(dir / "big.bin", std::string(5 << 20, 'a'));
  auto w = writer();
  // A reporter that returns false asks for a stop. It comes back as a refusal with the code
  // "cancelled", not as a full archive.
  Reporter stop([](const Progress&) { return false; });
  auto cancelled = w->file("files/big.bin", dir / "big.bin", stop);
  ASSERT_FALSE(cancelled);
  ASSERT_TRUE(cancelled.error().refused);
  EXPECT_EQ(cancelled.error().refused->code(), "cancelled");

  auto missing = writer()->file("files/none", dir / "none", quiet);
  ASSERT_FALSE(missing);
  // The refusal names the source file on disk, not the entry's name in the archive.
  EXPECT_EQ(missing.error().refused->path(), (dir / "none").string());
}

TEST_F(ArchiveTest, ReaderRefusals) {
  auto end = tar::end_marker();
  auto file = [](std::string name, char type = '0', std::string data = "", std::string link = "") {
    return tar::headers({.name = name, .type = type, .size = data.size(), .link = link}) + data +
           tar::padding(data.size());
  };
  // A manifest one byte over most_manifest is refused unread; one of exactly that size is parsed
  // and fails for its content. The empty link is built with tar::ustar because tar::headers would
  // move the empty target into a pax record. Type '7' is read as an ordinary file, while hard
  // links, devices and global pax headers are refused. The block of 'z' has no valid checksum.
  struct Case {
    std::string tar;
    std::string want;
  } cases[] = {
      {end, "empty"},
      {file("files/a") + manifest_entry() + end, "its manifest isn't first"},
      {manifest_entry(std::string(most_manifest + 1, ' ')) + end, "its manifest isn't first"},
      {manifest_entry(std::string(most_manifest - 2, ' ') + "{}") + end, "its manifest isn't Vorn's"},
      {manifest_entry(R"({"v": 2, "kind": "git", "project": "p", "made_at": 1, "files": 0, "bytes": 0})") + end,
       "its manifest is from another version of Vorn"},
      {manifest_entry(R"({"kind": "git", "project": "p", "made_at": 1, "files": 0, "bytes": 0})") + end,
       "its manifest isn't Vorn's"},
      {manifest_entry() + file("files/../x") + end, "a name that leads outside the folder"},
      {manifest_entry() + file("/etc/x") + end, "a name that leads outside the folder"},
      {manifest_entry() + file("./x") + end, "a name that leads outside the folder"},
      {manifest_entry() + file("a\\b") + end, "a name that leads outside the folder"},
      {manifest_entry() + file("files/h", '1', "", "files/a") + end, "an entry of a kind Vorn never writes"},
      {manifest_entry() + file("files/dev", '3') + end, "an entry of a kind Vorn never writes"},
      {manifest_entry() + file("pax_global_header", 'g', "9 a=bcd\n") + end, "an entry of a kind Vorn never writes"},
      {manifest_entry() + tar::ustar("files/l", '2', 0777, 0, 0, "") + end, "a link to nothing"},
      {manifest_entry() + file("files/a", '7', "x") + end, "read"},
      {manifest_entry() + std::string(512, 'z') + end, "an entry is damaged"},
  };
  for (const auto& c : cases) {
    raw(c.tar);
    EXPECT_EQ(refusal(), c.want) << c.want;
  }
  // Sound tar bytes without the zstd layer: the refusal is about the file as a whole, not about an
  // entry.
  write(archive(), manifest_entry() + end);  // not compressed
  EXPECT_EQ(refusal(), "not an archive Vorn wrote");
}

TEST_F(ArchiveTest, ReaderCleansNamesAndDefaultsFields) {
  auto bad_mode = tar::ustar("files//a/./b/", '5', 0, 0, 0, "");
  bad_mode.replace(100, 8, "garbage!");
  // Changing the mode makes the header's checksum wrong. It is worked out again, or the entry
  // would be refused as damaged before its mode is looked at. The NUL and space after the six
  // digits stay as they were.
  unsigned sum = 0;
  for (size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(bad_mode[i]);
  char field[8];
  snprintf(field, sizeof field, "%06o", sum);
  bad_mode.replace(148, 6, field);
  raw(manifest_entry() + bad_mode + tar::end_marker());
  std::vector<Entry> seen;
  ASSERT_TRUE(read(archive(), [&](Entry& e) -> Done { return seen.push_back(e), Done{}; }));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "files/a/b");
  // A mode that can't be read becomes 0644, for this folder too.
  EXPECT_EQ(seen[0].mode, 0644u);
  EXPECT_EQ(seen[0].kind, EntryKind::dir);
}

TEST_F(ArchiveTest, SixteenGibibytesInAllAtMost) {
  // Only the header claims the size; no content follows. The total is checked from that claim
  // before the step is called, which the number of entries seen shows: 1 at the limit, 0 just past
  // it.
  auto sized = [&](uint64_t size) {
    raw(manifest_entry() + tar::ustar("files/a", '0', 0644, 0, size, "") + tar::end_marker());
    std::vector<std::string> seen;
    auto got = read(archive(), [&](Entry& e) -> Done { return seen.push_back(e.name), Done{}; });
    return std::make_pair(seen.size(), got ? std::string("read") : std::string(got.error().code()));
  };
  // Exactly 16 GiB reaches the step (its content then runs out); one byte more doesn't.
  EXPECT_EQ(sized(most_total), std::make_pair(size_t{1}, std::string("io_failed")));
  EXPECT_EQ(sized(most_total + 1), std::make_pair(size_t{0}, std::string("no_space")));
}

// A manifest that tells the truth doesn't let a few kilobytes unpack into
// a hundred megabytes: past its first 64 MiB the stream may expand 1,000
// times at most. Content of real projects, noise here, reads whole.
TEST_F(ArchiveTest, AnArchiveMayExpandOnlySoFar) {
  // Returns how many bytes the step received and how the reading ended. The manifest states the
  // true size, so a refusal can't come from a wrong count.
  auto read_all = [&](const std::string& content) {
    const auto manifest =
        fmt::format(R"({{"v":1,"kind":"folder","project":"p","made_at":1,"files":1,"bytes":{}}})", content.size());
    raw(manifest_entry(manifest) + tar::ustar("files/a", '0', 0644, 0, content.size(), "") + content +
        tar::padding(content.size()) + tar::end_marker());
    uint64_t given = 0;
    auto got = read(archive(), [&](Entry& e) -> Done {
      std::string sink(1 << 20, '\0');
      for (uint64_t at = 0; at < e.size;) {
        auto n = e.data->read(sink.data(), std::min<uint64_t>(sink.size(), e.size - at));
        if (!n) return std::unexpected(Refused::io_failed("a", n.error()));
        // Reading nothing before the stated size means the content ended early. Without this check
        // the loop would never end.
        if (*n == 0) return std::unexpected(Refused::io_failed("a", "cut"));
        at += *n;
        given = at;
      }
      return {};
    });
    return std::make_pair(given, got ? std::string("read") : got.error().error());
  };
  auto zeros = read_all(std::string(size_t{100} << 20, '\0'));
  EXPECT_NE(zeros.second.find("it unpacks to more than 1000 times its size"), std::string::npos) << zeros.second;
  // 64 MiB are free of the ratio, and the step asks for at most 1 MiB at a time, so it can't have
  // received more than 65 of the 100.
  EXPECT_LE(zeros.first, uint64_t{65} << 20);
  // 70 MiB also goes past the free part, but noise unpacks to about its own size and stays far
  // below the ratio.
  EXPECT_EQ(read_all(TransferTest::noise(size_t{70} << 20)).second, "read");
}

TEST_F(ArchiveTest, CutArchives) {
  auto noise = TransferTest::noise(400000);
  write(dir / "f", noise);
  auto w = writer();
  ASSERT_TRUE(w->manifest(sample()));
  ASSERT_TRUE(w->file("files/f", dir / "f", quiet));
  ASSERT_TRUE(w->finish());
  w.reset();
  auto whole = slurp(archive());
  // Cutting 20 bytes off the end damages the content's last part. The manifest lies at the front,
  // so manifest_of still reads it while a full reading fails.
  write(archive(), whole.substr(0, whole.size() - 20));
  auto got = read(archive(), [](Entry& e) -> Done {
    std::string sink(e.size, '\0');
    for (size_t at = 0; at < sink.size();) {
      auto n = e.data->read(sink.data() + at, sink.size() - at);
      if (!n || *n == 0) return std::unexpected(Refused::io_failed("f", "cut"));
      at += *n;
    }
    return {};
  });
  ASSERT_FALSE(got);
  EXPECT_TRUE(manifest_of(archive()));
}

// Empty and "." parts are dropped inside a name or at its end, so "a//b/./c/" becomes "a/b/c". At
// the start they are refused, as in "/a" and "./a". A ".." part, a backslash, bytes that aren't
// UTF-8 and a name with nothing left are refused as well.
TEST(TransferCleanName, Table) {
  std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"files/a", "files/a"}, {"a//b/./c/", "a/b/c"}, {"a/..", std::nullopt}, {"/a", std::nullopt},
      {"./a", std::nullopt},  {"a\\b", std::nullopt}, {"", std::nullopt},     {"///", std::nullopt},
      {"\xff", std::nullopt}, {"a/.", "a"},
  };
  for (auto [raw, want] : cases) EXPECT_EQ(clean_name(raw), want) << raw;
}

}  // namespace
