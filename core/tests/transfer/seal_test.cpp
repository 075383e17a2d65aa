/*
 * Seals files as one side and opens them as the other, checking lengths, round trips and the
 * refusal that damage or a mismatch brings. The helpers share state: seal() writes a byte pattern,
 * seals it and keeps it in `original`, cut() and flip() damage the sealed file in place, and
 * open() compares its result with `original`. So seal() comes first, and again before each new
 * damage.
 */
#include "transfer/seal/seal.h"

#include <gtest/gtest.h>

#include "common/hpke.h"
#include "transfer_fixture.h"

namespace {

using namespace transfer;
using transfer_test::TransferTest;

class SealTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    mac = hpke::derive_private("mac");
    cloud = hpke::derive_private("cloud");
    to_cloud.own = mac;
    to_cloud.peer = *hpke::public_of(cloud);
    at_cloud.own = cloud;
    at_cloud.peer = *hpke::public_of(mac);
    plain = dir / "plain", sealed = dir / "sealed", opened = dir / "opened";
  }
  // Seals `size` bytes; the sealed length.
  uint64_t seal(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7);
    write(plain, data);
    auto r = Reporter::quiet();
    auto sealed_len = seal::seal_file(plain, sealed, "t-1", false, to_cloud, r);
    EXPECT_TRUE(sealed_len) << sealed_len.error();
    EXPECT_EQ(*sealed_len, fs::file_size(sealed));
    original = data;
    return *sealed_len;
  }
  std::string open(std::string_view id = "t-1", bool to_mac = false, const seal::Keys* keys = nullptr) {
    auto r = Reporter::quiet();
    auto got = seal::open_file(sealed, opened, id, to_mac, keys ? *keys : at_cloud, r);
    if (!got) {
      EXPECT_FALSE(fs::exists(opened));
      return std::string(got.error().code());
    }
    return slurp(opened) == original ? "same" : "different";
  }
  void cut(uint64_t size) { fs::resize_file(sealed, size); }
  void flip(uint64_t at) {
    auto bytes = slurp(sealed);
    bytes[at] ^= 1;
    write(sealed, bytes);
  }

  hpke::Key mac{}, cloud{};
  seal::Keys to_cloud, at_cloud;
  fs::path plain, sealed, opened;
  std::string original;
};

TEST_F(SealTest, LengthsFollowTheChunkRule) {
  // The sealed length is a 49-byte header, the plain bytes, and 16 more for each chunk of up to
  // 65536. Empty input still takes one chunk, 49 + 16 = 65; 65537 bytes take two, 49 + 65537 + 32
  // = 65618.
  EXPECT_EQ(seal(0), 65u);
  EXPECT_EQ(open(), "same");
  EXPECT_EQ(seal(65536), 65601u);
  EXPECT_EQ(open(), "same");
  EXPECT_EQ(seal(65537), 65618u);
  EXPECT_EQ(open(), "same");
  // 1073479680 bytes are 16380 full chunks; 49 + 16380 * 16 more makes 1073741809, within the
  // limit. One byte more starts a new chunk, adds 17 and passes it.
  EXPECT_EQ(seal::largest_plain(1073741824), 1073479680u);
  EXPECT_EQ(seal::sealed_length(1073479680), 1073741809u);
  EXPECT_EQ(seal::sealed_length(1073479681), 1073741826u);
  EXPECT_EQ(slurp(sealed).substr(0, 17), "vorn-transfer v1\n");
}

TEST_F(SealTest, CutFilesAreTruncatedAndChangedOnesTampered) {
  struct Case {
    // A cut at a chunk's edge, or one leaving under 16 bytes of a chunk, is truncated. With 100
    // bytes left there is room for a tag, which then fails: tampered.
    uint64_t cut;
    std::string_view want;
  } cases[] = {{49 + 65552, "truncated"},
               {49 + 65552 + 100, "tampered"},
               {49 + 65552 + 10, "truncated"},
               {30, "truncated"},
               {49 + 15, "truncated"}};
  for (auto c : cases) {
    seal(2 * 65536);
    cut(c.cut);
    EXPECT_EQ(open(), c.want) << c.cut;
  }
  // In turn: the first line, the rest of the header, the first chunk's data, its tag, and the
  // second chunk (70000 % 65552 = 4448).
  for (uint64_t at : {3u, 20u, 49u + 5, 49u + 65536 + 3, 49u + 65552 + 70000 % 65552}) {
    seal(2 * 65536);
    flip(at);
    EXPECT_EQ(open(), "tampered") << at;
  }
  seal(1000);
  write(sealed, slurp(sealed) + "extra");
  EXPECT_EQ(open(), "tampered");
}

TEST_F(SealTest, BoundToOneTransferAndDirection) {
  seal(5000);
  EXPECT_EQ(open("t-2"), "tampered");
  EXPECT_EQ(open("t-1", true), "tampered");
  seal::Keys stranger;
  stranger.own = cloud;
  // The own key is right and only the expected sender differs, so the refusal shows that the
  // sender is checked too.
  stranger.peer = *hpke::public_of(hpke::derive_private("someone"));
  EXPECT_EQ(open("t-1", false, &stranger), "tampered");
  EXPECT_EQ(open(), "same");
  EXPECT_NE(seal::info("t-1", false), seal::info("t-1", true));
}

TEST_F(SealTest, CancelledOpeningLeavesNothing) {
  seal(6 << 20);
  int calls = 0;
  Reporter stop([&](const Progress&) { return ++calls < 2; });
  auto got = seal::open_file(sealed, opened, "t-1", false, at_cloud, stop);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code(), "cancelled");
  EXPECT_FALSE(fs::exists(opened));
}

}  // namespace
