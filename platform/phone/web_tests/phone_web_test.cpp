// vorn-phone --web run for real, in a folder of its own, paired with the
// Mac room over the relay stand-in on loopback, its page opened in
// headless Chromium: the Mac's question shows as a card, a click on its
// answer is signed and reaches the core once. Requests from elsewhere
// (another Host, no token, other methods) are refused.
#include "room_core.h"
#include "room_entries.h"
#include "room_fixture.h"
#include "support/page_driving.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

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
  ASSERT_TRUE(browser.holds("return !!document.querySelector(\"" + yes + "\") && "
                            "document.body.textContent.includes('Run the tests?');"))
      << testing::PrintToString(phone.seen);
  EXPECT_TRUE(browser.click(yes));
  ASSERT_TRUE(browser.holds("const said = document.getElementById('said');"
                            "return !!said && said.textContent.includes('Outcome: Sent: Yes');"))
      << testing::PrintToString(phone.seen);
  EXPECT_EQ(recording.taken(), (std::vector<std::string>{"answer w1 q1 1"}));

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

}  // namespace
