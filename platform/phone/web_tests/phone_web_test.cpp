// vorn-phone --web run for real, in a folder of its own, paired with the
// Mac room over the relay stand-in on loopback, its page opened in
// headless Chromium: the Mac's question shows as a card, a click on its
// answer is signed and reaches the core once. Requests from elsewhere
// (another Host, no token, other methods) are refused.
#include "phone_web.h"
#include "room_core.h"
#include "room_entries.h"
#include "room_fixture.h"
#include "support/page_driving.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <map>

namespace {

using namespace VornSharedTest;
using namespace PhoneWebTest;

// Sends raw bytes to the page and gives its status line.
std::string statusLine(unsigned port, const std::string& request) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(s, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char chunk[4096];
    for (ssize_t got; reply.find("\r\n") == std::string::npos && (got = recv(s, chunk, sizeof chunk, 0)) > 0;)
      reply.append(chunk, static_cast<std::size_t>(got));
  }
  close(s);
  return reply.substr(0, reply.find("\r\n"));
}

// A connection to the page that sends part of a request and then nothing.
int silentConnection(unsigned port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(send(s, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL), 16);
  return s;
}

class PhoneWebPage : public StartedRoomTest {
 protected:
  TempFolder folder;  // where the test runs its programs
};

TEST_F(PhoneWebPage, AQuestionShowsAsACardAndAClickAnswersItOnce) {
  Browser browser(folder.path());
  ASSERT_TRUE(browser.ready);
  Program phone(kPhone, {"--yes", "--name", "Test phone", "--web", "0"}, homeIn(folder.path()));
  auto page = phone.until("Page: ");
  ASSERT_TRUE(page) << testing::PrintToString(phone.seen);
  std::string url = page->substr(page->find("http://"));
  unsigned port = static_cast<unsigned>(std::stoul(url.substr(url.rfind(':') + 1)));
  auto invite = room->invite();
  ASSERT_TRUE(invite);
  phone.say("pair " + invite->text());
  ASSERT_TRUE(phone.until("Paired with Studio Mac.")) << testing::PrintToString(phone.seen);
  room->offer(std::vector<VornShared::Entry>{asking("w1", "q1")}, {}, false);

  ASSERT_TRUE(browser.open(url));
  // The page takes the new question in without a reload.
  const std::string yes = "section.card g[id='answer-1']";
  ASSERT_TRUE(browser.holds("return !!document.querySelector(\"" + yes +
                            "\") && "
                            "document.body.textContent.includes('Run the tests?');"))
      << testing::PrintToString(phone.seen);
  EXPECT_TRUE(browser.click(yes));
  ASSERT_TRUE(
      browser.holds("const said = document.getElementById('said');"
                    "return !!said && said.textContent.includes('w1: Outcome: Sent: Yes');"))
      << testing::PrintToString(phone.seen);
  EXPECT_EQ(recording.taken(), (std::vector<std::string>{"answer w1 q1 1"}));
  // Once the Mac's status no longer lists the question, the page drops its card.
  room->offer(std::vector<VornShared::Entry>{}, {}, false);
  EXPECT_TRUE(
      browser.holds("return !document.querySelector('section.card') && "
                    "document.getElementById('inbox').textContent.includes('Nothing waits.');"));
  // The next question shows without the last one's outcome above it.
  room->offer(std::vector<VornShared::Entry>{asking("w1", "q2")}, {}, false);
  EXPECT_TRUE(
      browser.holds("const said = document.getElementById('said');"
                    "return !!document.querySelector(\"" +
                    yes +
                    "\") && "
                    "!(said && said.textContent.includes('Sent: Yes'));"))
      << testing::PrintToString(phone.seen);

  // Only this machine's loopback names, the run's token and the page's two requests are served.
  std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  std::string form = "question=x&control=answer-1";
  const std::pair<std::string, std::string> refused[] = {
      {"GET / HTTP/1.1\r\nHost: rebound.example:" + std::to_string(port) + "\r\n\r\n", "403 Forbidden"},
      {"GET / HTTP/1.1\r\n\r\n", "403 Forbidden"},
      {"POST /answer HTTP/1.1\r\n" + host + "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form,
       "403 Forbidden"},
      {"PUT / HTTP/1.1\r\n" + host + "\r\n", "405 Method Not Allowed"},
      {"GET /secret HTTP/1.1\r\n" + host + "\r\n", "404 Not Found"},
      {"POST /answer HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n", "501 Not Implemented"},
      {"GET / HTTP/1.1\r\n" + host + "\r\n", "200 OK"},
  };
  for (const auto& [request, status] : refused) EXPECT_EQ(statusLine(port, request), "HTTP/1.1 " + status) << request;
  EXPECT_EQ(recording.count("answer"), 1u);
}

// Three agents of three kinds ask to run a command, edit a file and fetch
// an address, each with its risk.
std::vector<VornShared::Entry> threeAsking() {
  using VornShared::Risk;
  struct Asks {
    const char* target;
    const char* kind;
    const char* pane;
    const char* prompt;
    std::optional<std::string> command, file;
    Risk risk;
  } asks[] = {
      {"w1",
       "claude",
       "%1",
       "Run the command?",
       "rm -rf build",
       std::nullopt,
       {Risk::Level::risky, "Deletes files for good.", Risk::Source::rules}},
      {"w2",
       "codex",
       "%2",
       "Edit this file?",
       std::nullopt,
       "src/cart/checkout.ts",
       {Risk::Level::check, "Changes a file the task didn't name.", Risk::Source::rules}},
      {"w3",
       "opencode",
       "%5",
       "Fetch this address?",
       "https://docs.example/api/orders",
       std::nullopt,
       {Risk::Level::low, "Only reads a web page.", Risk::Source::rules}},
  };
  std::vector<VornShared::Entry> entries;
  for (const auto& a : asks) {
    auto entry =
        asking(a.target, std::string("q-") + a.target,
               {choice(1, "Yes"), choice(2, "Yes, and don't ask again", VornShared::ChoiceKind::answer, false, true),
                choice(3, "No", VornShared::ChoiceKind::answer, true)});
    entry.kind = a.kind;
    entry.paneId = a.pane;
    entry.question->prompt = a.prompt;
    entry.question->command = a.command;
    entry.question->file = a.file;
    entry.question->risk = a.risk;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Each card drawn whole and legible: its command, file or address and its
// risk's reason on the page in colours that stand out from what lies under
// them, every choice row inside its card and the screen, nothing clipped
// by another card's clip.
TEST_F(PhoneWebPage, ThreeCardsShowWhatTheyAllowWholeAndLegible) {
  Browser browser(folder.path());
  ASSERT_TRUE(browser.ready);
  Program phone(kPhone, {"--yes", "--name", "Test phone", "--web", "0"}, homeIn(folder.path()));
  auto page = phone.until("Page: ");
  ASSERT_TRUE(page) << testing::PrintToString(phone.seen);
  auto invite = room->invite();
  ASSERT_TRUE(invite);
  phone.say("pair " + invite->text());
  ASSERT_TRUE(phone.until("Paired with Studio Mac.")) << testing::PrintToString(phone.seen);
  room->offer(threeAsking(), {}, false);

  ASSERT_TRUE(browser.open(page->substr(page->find("http://"))));
  ASSERT_TRUE(browser.holds("return document.querySelectorAll('section.card').length === 3;"))
      << testing::PrintToString(phone.seen);
  // Contrast of two sRGB colours, as the accessibility guidance counts it.
  const std::string contrast = R"(
    const rgb = (text) => (text.match(/[\d.]+/g) || []).slice(0, 3).map(Number);
    const lum = (c) => { const [r, g, b] = c.map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; });
                         return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
    const ratio = (a, b) => { const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
    // The first painted shape under a text's middle, skipping texts.
    const under = (node) => {
      const box = node.getBoundingClientRect();
      for (const at of document.elementsFromPoint(box.x + box.width / 2, box.y + box.height / 2)) {
        if (at.tagName === 'text' || at.tagName === 'tspan' || !(at instanceof SVGGeometryElement)) continue;
        const style = getComputedStyle(at);
        if (style.fill === 'none' || Number(style.fillOpacity) < 1) continue;
        return rgb(style.fill);
      }
      return rgb(getComputedStyle(document.body).backgroundColor);
    };
    // Words drawn over several lines, compared without the breaks between them.
    const says = (group, words) => group.textContent.replace(/\s+/g, '').includes(words.replace(/\s+/g, ''));
    const legible = (group) => {
      const texts = [...group.querySelectorAll('text')];
      return texts.length > 0 && texts.every((t) => { t.scrollIntoView({block: 'center'});
        return ratio(rgb(getComputedStyle(t).fill), under(t)) >= 4.5; });
    };
  )";
  struct Shows {
    const char* question;
    const char* what;   // the group that shows what is allowed
    const char* words;  // the words in it
    const char* reason;
  } cards[] = {
      {"q-w1", "risk-command", "rm -rf build", "Deletes files for good."},
      {"q-w2", "file", "src/cart/checkout.ts", "Changes a file the task didn't name."},
      {"q-w3", "risk-command", "https://docs.example/api/orders", "Only reads a web page."},
  };
  for (const auto& c : cards) {
    std::string card = std::string("document.querySelector(\"section.card[data-question='") + c.question + "']\")";
    // A command shows once asked for, as on the phone.
    if (std::string(c.what) == "risk-command") {
      EXPECT_TRUE(
          browser.click(std::string("section.card[data-question='") + c.question + "'] g[id='risk-show-command']"))
          << c.question;
    }
    EXPECT_TRUE(browser.holds(contrast + "const card = " + card + "; if (!card) return false;" +
                              "const what = card.querySelector(\"g[id='" + c.what + "']\");" +
                              "const reason = card.querySelector(\"g[id='risk-reason']\");" +
                              "return !!what && says(what, '" + c.words + "') && legible(what) &&" +
                              "!!reason && says(reason, \"" + c.reason + "\") && legible(reason);"))
        << c.question;
    // Every choice row lies inside its card and the screen, and a touch at its middle lands on it.
    EXPECT_TRUE(browser.holds("const card = " + card + "; if (!card) return false;" + R"(
      const rows = [...card.querySelectorAll("g[id^='answer-']")];
      return rows.length >= 2 && rows.every((row) => {
        row.scrollIntoView({block: 'center'});
        const box = row.getBoundingClientRect(), edge = card.getBoundingClientRect();
        const inside = box.left >= edge.left && box.right <= edge.right && box.top >= edge.top &&
                       box.bottom <= edge.bottom && box.left >= 0 && box.top >= 0 &&
                       box.right <= innerWidth && box.bottom <= innerHeight;
        const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
        return inside && !!hit && row.contains(hit);
      });)"))
        << c.question;
  }
  // No two pictures share a clip, gradient or filter name.
  EXPECT_TRUE(browser.holds(R"(
    const names = [...document.querySelectorAll('clipPath, linearGradient, radialGradient, filter')].map((d) => d.id);
    return names.length > 0 && new Set(names).size === names.length;)"));
  browser.holds("window.scrollTo(0, 0); return true;");
  EXPECT_TRUE(browser.screenshot("three-cards-390x844.png"));
}

// On a desktop's window and on a phone, the first card shows whole, its
// last choice included, without scrolling.
TEST_F(PhoneWebPage, TheFirstCardFitsTheWindowWide) {
  Browser browser(folder.path());
  ASSERT_TRUE(browser.ready);
  Program phone(kPhone, {"--yes", "--name", "Test phone", "--web", "0"}, homeIn(folder.path()));
  auto page = phone.until("Page: ");
  ASSERT_TRUE(page) << testing::PrintToString(phone.seen);
  auto invite = room->invite();
  ASSERT_TRUE(invite);
  phone.say("pair " + invite->text());
  ASSERT_TRUE(phone.until("Paired with Studio Mac.")) << testing::PrintToString(phone.seen);
  room->offer(threeAsking(), {}, false);
  ASSERT_TRUE(browser.open(page->substr(page->find("http://"))));
  ASSERT_TRUE(browser.holds("return document.querySelectorAll('section.card').length === 3;"));

  const std::string wholeInView = R"(
    window.scrollTo(0, 0);
    const card = document.querySelector('section.card');
    const rows = [...card.querySelectorAll("g[id^='answer-']")];
    return rows.length >= 2 && rows.every((row) => {
      const box = row.getBoundingClientRect();
      return box.height > 0 && box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth;
    });)";
  const struct {
    int width, height;
    bool mobile;
    const char* shot;
  } windows[] = {{1280, 800, false, "card-1280x800.png"}, {390, 844, true, "card-390x844.png"}};
  for (const auto& w : windows) {
    ASSERT_TRUE(browser.resize(w.width, w.height, w.mobile));
    EXPECT_TRUE(browser.holds(wholeInView)) << w.shot;
    EXPECT_TRUE(browser.screenshot(w.shot));
  }
}

// Connections that go silent hold no other: the page is served while each
// of them still waits for the rest of its request.
TEST_F(PhoneWebPage, ASilentConnectionHoldsNoOther) {
  Program phone(kPhone, {"--yes", "--web", "0"}, homeIn(folder.path()));
  auto page = phone.until("Page: ");
  ASSERT_TRUE(page) << testing::PrintToString(phone.seen);
  unsigned port = static_cast<unsigned>(std::stoul(page->substr(page->rfind(':') + 1)));
  std::vector<int> silent;
  for (int i = 0; i < 3; ++i) silent.push_back(silentConnection(port));
  EXPECT_EQ(statusLine(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n"),
            "HTTP/1.1 200 OK");
  // None of them has been answered yet (a page served one at a time answers them first).
  for (int s : silent) {
    char byte;
    EXPECT_EQ(recv(s, &byte, 1, MSG_DONTWAIT), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
  }
  // Each is refused in its own time, when its request took too long.
  for (int s : silent) {
    std::string reply(64, '\0');
    auto got = recv(s, reply.data(), reply.size(), 0);
    ASSERT_GT(got, 0);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 408 Request Timeout")) << reply;
    close(s);
  }
}

// The phone's stores of their own: the page's own test pairs with nobody.
struct Stores {
  TempFolder folder;
  env::Fixed env{{"XDG_DATA_HOME", folder.path()}};
  VornShared::KeychainStore mac = VornShared::KeychainStore::forTests(env);
  VornShared::KeychainStore cloud = VornShared::KeychainStore::forTests(env);
};

// The system refuses the first connection's thread (as under a process
// limit): that connection is refused, and the page serves the next.
TEST(PhoneWebThreads, AConnectionWithoutAThreadIsRefusedAndThePageGoesOn) {
  Stores stores;
  auto driver =
      VornPhone::PhoneDriver::make(stores.mac, stores.cloud, "Test phone", [](std::string_view) { return true; });
  ASSERT_TRUE(driver) << driver.error();
  std::atomic<int> asked{0};  // the serving thread is the first
  auto web = VornPhone::PhoneWeb::start(**driver, 0, [&](std::function<void()> body) -> std::optional<std::thread> {
    if (++asked == 2) return std::nullopt;
    return VornPhone::PhoneWeb::newThread(std::move(body));
  });
  ASSERT_TRUE(web) << web.error();
  const std::string address = (*web)->address();
  const unsigned port = static_cast<unsigned>(std::stoul(address.substr(address.rfind(':') + 1)));
  const std::string get = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  EXPECT_EQ(statusLine(port, get), "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(statusLine(port, get), "HTTP/1.1 200 OK");
  EXPECT_EQ(asked, 3);
}

TEST(PhoneWebThreads, APageWithoutItsThreadDoesNotStart) {
  Stores stores;
  auto driver =
      VornPhone::PhoneDriver::make(stores.mac, stores.cloud, "Test phone", [](std::string_view) { return true; });
  ASSERT_TRUE(driver) << driver.error();
  auto web =
      VornPhone::PhoneWeb::start(**driver, 0, [](std::function<void()>) { return std::optional<std::thread>(); });
  ASSERT_FALSE(web);
  EXPECT_EQ(web.error(), "can't start the page's thread");
}

}  // namespace
