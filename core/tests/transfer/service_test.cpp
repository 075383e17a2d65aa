/*
 * Drives the transfer client against `standin`, a server that can be told to fail, close, stall or
 * misreport, and checks the requests it saw, the bytes and the refusals. A transfer goes through
 * create, upload, fetch and download; uploaded() runs the first two and download() the others,
 * with the id as the link between them. The ServiceIds and ServiceDownload tests do without that
 * server and check ids, replies and part lists on their own.
 */
#include "transfer/service/service.h"

#include <gtest/gtest.h>

#include "standin_fixture.h"

namespace {

using namespace transfer;
using service::Part;
using service::Slots;
using transfer_test::StandinTest;

class ServiceTest : public StandinTest {
 protected:
  // A file of `size` bytes announced and uploaded; its slots.
  Slots uploaded(size_t size, bool cloud = false) {
    write(dir / "file", noise(size));
    auto svc = client(cloud);
    auto slots = svc.create(size, std::nullopt, std::nullopt);
    EXPECT_TRUE(slots) << slots.error();
    auto r = Reporter::quiet();
    auto up = svc.upload(*slots, dir / "file", r);
    EXPECT_TRUE(up) << up.error();
    return *slots;
  }
  // The defaults pair with uploaded(): the mac side sends, the cloud side receives. A refused
  // fetch is returned as the result, so a test compares one error whichever step refused.
  Result<uint64_t> download(const std::string& id, bool cloud = true) {
    auto svc = client(cloud);
    auto slots = svc.fetch(id);
    if (!slots) return std::unexpected(slots.error());
    auto r = Reporter::quiet();
    return svc.download(*slots, dir / "got", r);
  }
};

TEST(ServiceIds, TransferIdsAndSlots) {
  // An id is 1 to 64 hex digits of either case. A slot takes small letters beyond f, as in task,
  // but not a capital G.
  EXPECT_TRUE(service::transfer_id_ok("0aF9"));
  EXPECT_TRUE(service::transfer_id_ok(std::string(64, 'a')));
  EXPECT_FALSE(service::transfer_id_ok(std::string(65, 'a')));
  EXPECT_FALSE(service::transfer_id_ok(""));
  EXPECT_FALSE(service::transfer_id_ok("abcg"));
  EXPECT_TRUE(service::slot_ok("task:ABCDEF:12"));
  EXPECT_FALSE(service::slot_ok("task:G"));
  EXPECT_FALSE(service::slot_ok(std::string(81, 'a')));
}

TEST(ServiceIds, BadIdentifiersAreRefusedBeforeAnyRequest) {
  int asked = 0;
  // The callback supplies the credential for a request, so `asked` staying 0 shows that a bad id
  // is refused before one is even prepared.
  service::Service svc("http://127.0.0.1:1", false, [&] {
    ++asked;
    return Result<std::string>("x");
  });
  for (auto id : {std::string(65, 'a'), std::string(), std::string("abg")}) {
    EXPECT_EQ(svc.fetch(id).error(), Refused::network("not a transfer id"));
    EXPECT_EQ(svc.delete_transfer(id).error(), Refused::network("not a transfer id"));
  }
  EXPECT_EQ(svc.delete_slot("G").error(), Refused::network("not a slot"));
  EXPECT_EQ(asked, 0);
}

TEST(ServiceIds, RepliesAreCheckedAsSlots) {
  auto ok = nlohmann::json{{"transfer_id", "ab"}, {"part_size", 4}, {"parts", nlohmann::json::array()}};
  EXPECT_TRUE(service::slots_of(ok));
  auto bad = ok;
  bad["transfer_id"] = "xyz";
  EXPECT_EQ(service::slots_of(bad).error(), Refused::network("not a transfer id"));
  auto no_parts = ok;
  no_parts.erase("parts");
  EXPECT_EQ(service::slots_of(no_parts).error().kind(), Refused::Code::network);
  EXPECT_EQ(service::slots_of(nlohmann::json::array()).error().kind(), Refused::Code::network);
  auto object = ok;
  object.erase("transfer_id");
  object["object_id"] = "cd";
  EXPECT_EQ(service::object_slots(object)->transfer_id, "cd");
}

TEST(ServiceIds, PartsMustFollowEachOther) {
  auto part = [](uint64_t n, uint64_t size) { return Part{n, size, "https://h/p" + std::to_string(n)}; };
  // The sizes add up to 20 here, so only the gap in the numbers, 0 then 2, can refuse. Next the
  // numbers are right, but 10 + 9 = 19 misses 20.
  Slots slots{.transfer_id = "ab", .part_size = 10, .parts = {part(0, 10), part(2, 10)}};
  EXPECT_EQ(service::check_parts(slots, 20).error(), Refused::network("the parts don't follow each other"));
  slots.parts = {part(0, 10), part(1, 9)};
  EXPECT_EQ(service::check_parts(slots, 20).error(), Refused::network("the parts aren't the stream's size"));
  EXPECT_TRUE(service::check_parts(slots, 19));
  slots.parts = {};
  EXPECT_TRUE(service::check_parts(slots, 0));
  EXPECT_FALSE(service::check_parts(slots, 1));
}

TEST(ServiceIds, PartAddressesMustBeSafe) {
  // Plain http is taken only for a loopback address; elsewhere it must be https, with no user or
  // password in it. The one part has the right size, so only its url decides.
  for (auto [url, ok] : std::vector<std::pair<std::string, bool>>{{"https://store.example/p", true},
                                                                  {"http://127.0.0.1:9/p", true},
                                                                  {"http://[::1]:9/p", true},
                                                                  {"http://store.example/p", false},
                                                                  {"https://user:pw@store.example/p", false},
                                                                  {"file:///etc/passwd", false}}) {
    Slots slots{.transfer_id = "ab", .part_size = 1, .parts = {Part{0, 1, url}}};
    EXPECT_EQ(service::check_parts(slots, 1).has_value(), ok) << url;
  }
}

TEST_F(ServiceTest, UploadsAndDownloadsInParts) {
  auto slots = uploaded(200000);
  // Four parts put the part size between 50000 and 66666 bytes, so in the tests below 150000 bytes
  // make three parts, 100000 and 70000 two.
  EXPECT_EQ(slots.parts.size(), 4u);
  EXPECT_TRUE(standin->stored(slots.transfer_id) == noise(200000));
  auto got = download(slots.transfer_id);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, 200000u);
  EXPECT_TRUE(slurp(dir / "got") == noise(200000));
  // One connection for each call to the service, one for each side's parts.
  EXPECT_EQ(standin->connections(), 4u);
  // The credential goes to the service alone; a part's address, which may be on another host, gets
  // no Authorization header.
  for (const auto& seen : standin->seen()) {
    if (seen.path.starts_with("/parts/")) {
      EXPECT_EQ(seen.authorization, "") << seen.path;
    } else {
      EXPECT_EQ(seen.authorization, transfer_test::credential) << seen.path;
    }
  }
}

// The store ends the kept connection as the second part is asked for,
// before any byte of it: that part is asked again on a new one.
TEST_F(ServiceTest, ADownloadGoesOnWhenTheKeptConnectionClosesUnanswered) {
  auto slots = uploaded(200000);
  // Set after the upload, so it strikes the download. Index 1 is the second part, and the new
  // connection makes the count 4 + 1 = 5.
  standin->close_part(1);
  auto got = download(slots.transfer_id);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, 200000u);
  EXPECT_TRUE(slurp(dir / "got") == noise(200000));
  EXPECT_EQ(standin->connections(), 5u);
}

TEST_F(ServiceTest, SidesUseTheirPathsAndDirections) {
  uploaded(10, /*cloud=*/true);
  uploaded(10, /*cloud=*/false);
  auto seen = standin->seen();
  std::vector<std::string> creates;
  for (const auto& s : seen)
    if (s.method == "POST") creates.push_back(s.path + " " + s.body);
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_EQ(creates[0], R"(/v1/cloud/host/transfers {"direction":"to_mac","size":10})");
  EXPECT_EQ(creates[1], R"(/v1/cloud/transfers {"direction":"to_cloud","size":10})");
}

TEST_F(ServiceTest, ServiceRefusalsByWordThenStatus) {
  struct Case {
    unsigned status;
    std::string body;
    Refused want;
  };
  // A known word in the body wins over the status: no_such_transfer on a 500 is expired, too_big
  // on a 400 is too_big, and overloaded becomes the network message. Without a word the status
  // decides: 404 and 413 have their own refusals, the others here give HTTP and the number.
  std::vector<Case> cases = {
      {500, R"({"error":"overloaded"})", Refused::network("overloaded")},
      {500, "not json", Refused::network("HTTP 500")},
      {404, "{}", Refused::of(Refused::Code::expired)},
      {200 + 300, R"({"error":"no_such_transfer"})", Refused::of(Refused::Code::expired)},
      {413, "", Refused::too_big(0, {})},
      {400, R"({"error":"too_big"})", Refused::too_big(0, {})},
      {429, "", Refused::network("HTTP 429")},
      {403, "", Refused::network("HTTP 403")},
  };
  auto svc = client();
  for (const auto& c : cases) {
    standin->answer("/v1/cloud/transfers", c.status, c.body);
    EXPECT_EQ(svc.create(5, std::nullopt, std::nullopt).error(), c.want) << c.status << " " << c.body;
  }
}

TEST_F(ServiceTest, CredentialRefusalStopsTheRequest) {
  service::Service svc(standin->url(), false,
                       [] { return Result<std::string>(std::unexpected(Refused::network("no"))); });
  svc.trust(dir / "cert.pem");
  EXPECT_EQ(svc.create(1, std::nullopt, std::nullopt).error(), Refused::network("no"));
  EXPECT_TRUE(standin->seen().empty());
  EXPECT_EQ(client(false, "Bearer wrong").create(1, std::nullopt, std::nullopt).error(),
            Refused::network("unauthorized"));
}

TEST_F(ServiceTest, APartThatFailsThreeTimesGetsFreshSlots) {
  write(dir / "file", noise(150000));
  auto svc = client();
  auto slots = svc.create(150000, std::nullopt, std::nullopt);
  ASSERT_TRUE(slots);
  // Part 1 fails three times on the first slots, then once on fresh ones, and passes on the fifth
  // try. So there are two POSTs: the test's own create and the one made during the upload.
  standin->fail_part(1, 4, 500);
  auto r = Reporter::quiet();
  ASSERT_TRUE(svc.upload(*slots, dir / "file", r));
  EXPECT_TRUE(standin->stored(slots->transfer_id) == noise(150000));
  int creates = 0;
  for (const auto& s : standin->seen()) creates += s.method == "POST";
  EXPECT_EQ(creates, 2);
  EXPECT_EQ(r.done(), 150000u);  // failed tries left nothing counted
}

TEST_F(ServiceTest, SixFailuresEndWithTheLastRefusal) {
  write(dir / "file", noise(1000));
  auto svc = client();
  auto slots = svc.create(1000, std::nullopt, std::nullopt);
  // Six is three tries on each of two sets of slots. On a part a 403 means expired, whereas from
  // the service it is only the network refusal HTTP 403.
  standin->fail_part(0, 5, 500);
  standin->fail_part(0, 1, 403);
  // The failures are used in order: five 500s, then the 403 on the sixth.
  auto r = Reporter::quiet();
  EXPECT_EQ(svc.upload(*slots, dir / "file", r).error(), Refused::of(Refused::Code::expired));
}

TEST_F(ServiceTest, DownloadsCheckEveryPartsLength) {
  auto slots = uploaded(100000);
  // The second part sends one byte more than announced, and extra bytes are tampered. Too few,
  // from a short part or a size announced one too high, are truncated.
  standin->reshape_part(1, +1);
  EXPECT_EQ(download(slots.transfer_id).error(), Refused::of(Refused::Code::tampered));
  standin->reshape_part(0, -1);
  EXPECT_EQ(download(slots.transfer_id).error(), Refused::of(Refused::Code::truncated));
  standin->announce(100001);  // a part said to be longer than it is
  EXPECT_EQ(download(slots.transfer_id).error(), Refused::of(Refused::Code::truncated));
}

TEST_F(ServiceTest, AHugeAnnouncedSizeIsRefusedBeforeAByteIsWritten) {
  auto slots = uploaded(10);
  standin->announce(service::most_download + 1);
  EXPECT_EQ(download(slots.transfer_id).error().kind(), Refused::Code::too_big);
  EXPECT_FALSE(fs::exists(dir / "got"));
}

TEST(ServiceDownload, SlotsWhoseSizeDiffersFromThePartsAreTruncated) {
  service::Service svc("http://127.0.0.1:1", false, [] { return Result<std::string>("x"); });
  Slots slots{.transfer_id = "ab", .size = 11, .part_size = 10, .parts = {Part{0, 10, "http://127.0.0.1:1/p"}}};
  auto r = Reporter::quiet();
  // The slots say 11 bytes but the part holds 10. The target folder isn't meant to exist nor the
  // address to answer, so truncated shows that the check comes before both. Below, the size fits
  // but the numbering starts at 1, not 0.
  EXPECT_EQ(svc.download(slots, "/nonexistent/x", r).error(), Refused::of(Refused::Code::truncated));
  slots.size = 10;
  slots.parts = {Part{1, 10, "http://127.0.0.1:1/p"}};
  EXPECT_EQ(svc.download(slots, "/dev/null", r).error(), Refused::of(Refused::Code::truncated));
}

TEST_F(ServiceTest, PartAddressesThatAreGoneAreExpired) {
  auto slots = uploaded(10);
  ASSERT_TRUE(client(true).delete_transfer(slots.transfer_id));
  auto r = Reporter::quiet();
  // The two downloads meet the deletion in different places: the slots already held fail at the
  // part's address, a new fetch fails at the id.
  EXPECT_EQ(client(true).download(slots, dir / "got", r).error(), Refused::of(Refused::Code::expired));
  EXPECT_EQ(download(slots.transfer_id).error(), Refused::of(Refused::Code::expired));
}

TEST_F(ServiceTest, AStalledPartStillReachesTheCallbackAndCanBeCancelled) {
  write(dir / "file", noise(1000));
  auto svc = client();
  auto slots = svc.create(1000, std::nullopt, std::nullopt);
  standin->stall_part(0);
  clocks::Manual clock;
  int calls = 0;
  // The phase start moves the clock past the two seconds; the next report,
  // made while the part stalls, stops the upload.
  Reporter r(
      [&](const Progress&) {
        // Reports are spaced by this clock, so the test needn't wait two real seconds. The first
        // call returns true and lets the upload reach the stall; the second returns false, which
        // cancels it.
        clock.advance(std::chrono::seconds(3));
        return ++calls == 1;
      },
      clock);
  EXPECT_EQ(svc.upload(*slots, dir / "file", r).error(), Refused::of(Refused::Code::cancelled));
  EXPECT_EQ(calls, 2);
  standin->release();
}

TEST_F(ServiceTest, ObjectsHaveTheirOwnPaths) {
  write(dir / "file", noise(70000));
  auto svc = client();
  auto slots = svc.create_object("task:1", "changes", 70000);
  ASSERT_TRUE(slots) << slots.error();
  auto r = Reporter::quiet();
  // upload_with takes from the caller the way to get fresh slots, since an object's come from
  // create_object and not from create.
  auto fresh = [&] { return svc.create_object("task:1", "changes", 70000); };
  ASSERT_TRUE(svc.upload_with(*slots, dir / "file", r, fresh));
  auto done = svc.object_done(slots->transfer_id);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->at("slot"), "task:1");
  EXPECT_TRUE(standin->stored(slots->transfer_id) == noise(70000));
  ASSERT_TRUE(client(true).delete_object(slots->transfer_id));
  EXPECT_FALSE(standin->exists(slots->transfer_id));
  // Deleting the slot still succeeds although its object is already gone.
  EXPECT_TRUE(svc.delete_slot("task:1"));
}

}  // namespace
