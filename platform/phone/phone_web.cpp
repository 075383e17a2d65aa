/*
 * Serves the inbox page and takes answers from it over a small HTTP server. start() binds the
 * socket and launches serve(), which accepts connections and runs answer() for them on separate
 * threads. answer() reads and checks the request, then either renders page() or runs post() and
 * redirects back to the page. Both paths rebuild a question's card through cardScreen() with the
 * same kept state, so a tick made by one request shows in the next. The `cards_` mutex is not
 * recursive and stateOf() takes it, so callers must not hold it then.
 */
#include "phone_web.h"

#include "phone_request.h"
#include "vornshared/runtime/random.h"
#include "vornshared/views/harness.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <system_error>

namespace VornPhone {
namespace {

using VornShared::QuestionCardView;
namespace views = VornShared::views;

// Goes through the text once, so the ampersand of an entity it has just written is not escaped
// again. Both kinds of quote are covered because page() also puts the results inside attribute
// values.
std::string escapedHtml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Two digits a byte, padded with a zero: the byte 10 becomes "0a". The text is therefore always
// twice as long as the input.
std::string hex(const std::vector<unsigned char>& bytes) {
  std::string out;
  for (unsigned char b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

// Equal texts, compared without leaving early at the first difference.
bool sameSecret(std::string_view a, std::string_view b) {
  // A difference in length does end the comparison early, but the loop needs it: `b` is indexed by
  // the size of `a`.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differing bits are gathered with OR, so a later matching byte can't clear an earlier mismatch.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Opened once, on first use, and then shared by every card. The initialization of a local static
// is thread-safe, which matters as connection threads may get here together. Fixed metrics stand
// in when FreeType gives none.
std::shared_ptr<const views::TextMetrics> metrics() {
  static const std::shared_ptr<const views::TextMetrics> shared = []() -> std::shared_ptr<const views::TextMetrics> {
    if (auto freeType = views::FreeTypeMetrics::open()) return freeType;
    return std::make_shared<views::FixedMetrics>();
  }();
  return shared;
}

// The phone's width less the page's margins.
constexpr double cardWidth = 390 - 2 * 16;

// What a card's callbacks handed out on one tap or typing.
struct Handed {
  // Both stay empty when the action changed only the card's own state; post() takes that as
  // nothing to send.
  std::optional<VornShared::QuestionOffer::Option> option;
  std::optional<VornShared::PhonePick> pick;
};

// The card as the phone shows it: framed, with how far its answer came.
views::Harness cardScreen(const VornShared::QuestionOffer& offer, VornShared::PhoneSession& session,
                          std::shared_ptr<QuestionCardView::State> state, Handed& handed) {
  // The loop doesn't stop at a match, so the last outcome listed for this question is the one
  // shown.
  std::optional<VornShared::RelayStatus::Outcome> outcome;
  for (const auto& one : session.outcomes())
    if (one.questionId == offer.questionId) outcome = one;
  QuestionCardView card(
      offer, outcome, std::nullopt, std::nullopt, true, true, {}, {},
      [&handed](const VornShared::QuestionOffer::Option& o) { handed.option = o; },
      [&handed](const VornShared::PhonePick& p) { handed.pick = p; });
  // The state is shared with `states_`, not made anew, so what this card changes outlives the
  // request.
  card.state = std::move(state);
  // The kit's views take their phone look here, as on the phone itself.
  views::Environment phone = views::Harness::testEnvironment();
  phone.phoneStyled = true;
  // The lambda holds its own copy of the card because the harness outlives this function. The
  // callbacks still refer to the caller's `handed`, which must live as long as the harness does.
  return views::Harness([card] { return card.body(); }, phone, cardWidth, metrics());
}

// The identifiers of the enabled controls a click taps and those a person types into.
void controls(const views::Laid& laid, bool enabled, std::string& taps, std::vector<std::string>& fields) {
  // Walks the laid-out tree depth first, gathering into `taps` and `fields`. A subtree without a
  // node adds nothing.
  if (!laid.node) return;
  // Being disabled is inherited: once an ancestor is off, nothing below it is collected, whatever
  // its own flag says.
  enabled = enabled && laid.node->enabled;
  const auto& id = laid.node->identifier;
  // Identifiers are joined by single spaces, as in "a b", because the page's script splits the
  // list at spaces.
  if (enabled && !id.empty() && laid.node->onTap) taps += (taps.empty() ? "" : " ") + id;
  if (enabled && !id.empty() && laid.node->onText) fields.push_back(id);
  for (const auto& child : laid.children) controls(child, enabled, taps, fields);
  for (const auto& layer : laid.layers) controls(layer, enabled, taps, fields);
}

// `extra` goes right before the blank line that ends the head, so it must be empty or whole header
// lines, each with its own CRLF. A status not listed here gets the reason "Bad Request", which is
// meant for 400.
std::string response(int status, std::string_view type, std::string_view body, std::string_view extra = {}) {
  const char* reason = status == 200   ? "OK"
                       : status == 303 ? "See Other"
                       : status == 403 ? "Forbidden"
                       : status == 404 ? "Not Found"
                       : status == 405 ? "Method Not Allowed"
                       : status == 408 ? "Request Timeout"
                       : status == 413 ? "Content Too Large"
                       : status == 431 ? "Request Header Fields Too Large"
                       : status == 501 ? "Not Implemented"
                       : status == 503 ? "Service Unavailable"
                                       : "Bad Request";
  return fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nCache-Control: no-store\r\n"
      "X-Frame-Options: DENY\r\nConnection: close\r\n{}\r\n{}",
      status, reason, type, body.size(), extra, body);
}

std::string refusal(int status) { return response(status, "text/plain; charset=utf-8", fmt::format("{}\n", status)); }

// One send may take only part of the bytes, so the rest is offered again until none are left.
// MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, which would end the whole process by
// default. An error or a send timeout drops the remainder, and the caller isn't told.
void sendAll(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    auto sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// Bytes from the connection until `enough` holds or `most` came; false when
// the peer closed, failed or ran past the deadline first.
bool readUntil(int connection, std::string& into, std::size_t most, std::chrono::steady_clock::time_point deadline,
               const std::function<bool()>& enough) {
  // The test comes before any read, so a body that arrived along with the head is accepted without
  // waiting for more.
  while (!enough()) {
    if (into.size() >= most) return false;
    // The time left is worked out anew on each round, so a peer sending a byte at a time can't
    // extend the deadline. Under a millisecond rounds down to 0 and counts as over.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{connection, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[4096];
    // Capped so `into` never grows past `most`: with 8000 of 8196 bytes in, at most 196 more are
    // taken.
    auto got = ::recv(connection, chunk, std::min(sizeof chunk, most - into.size()), 0);
    if (got <= 0) return false;
    into.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

// The click handler sits on the document, so it keeps working after the timer below swaps the
// inbox. It climbs from the clicked element towards the card and posts the first identifier found
// in `data-taps`, so the innermost control wins. TOKEN is defined by page(), just ahead of this
// text. The timer replaces a part only when its markup differs.
const char* script = R"(
document.addEventListener('click', (event) => {
  const card = event.target.closest('section.card');
  if (!card) return;
  const taps = new Set(card.dataset.taps.split(' '));
  for (let at = event.target; at && at !== card; at = at.parentElement) {
    if (at.id && taps.has(at.id)) {
      const form = document.createElement('form');
      form.method = 'post';
      form.action = '/answer';
      for (const [name, value] of [['token', TOKEN], ['question', card.dataset.question], ['control', at.id]]) {
        const input = document.createElement('input');
        input.type = 'hidden'; input.name = name; input.value = value;
        form.appendChild(input);
      }
      document.body.appendChild(form);
      form.submit();
      return;
    }
  }
});
// New questions show without a reload, unless someone is typing; the last
// answer's lines go with them once a question they aren't about arrives.
setInterval(async () => {
  if (document.activeElement && document.activeElement.tagName === 'INPUT') return;
  const got = await fetch('/');
  const page = new DOMParser().parseFromString(await got.text(), 'text/html');
  for (const id of ['said', 'inbox']) {
    const now = page.getElementById(id), shown = document.getElementById(id);
    if (now && shown && now.innerHTML !== shown.innerHTML) shown.replaceWith(now);
  }
}, 2000);
)";

}  // namespace

// std::thread reports a refused thread by throwing; here it becomes an empty result, so callers
// can turn down one connection and carry on.
std::optional<std::thread> PhoneWeb::newThread(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

std::expected<std::unique_ptr<PhoneWeb>, std::string> PhoneWeb::start(PhoneDriver& driver, unsigned port,
                                                                      ThreadStart threadStart) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return std::unexpected(std::string("no socket: ") + std::strerror(errno));
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  // Bound to the loopback address alone, so other machines can't connect.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The range test stands before bind because the port was already cut to 16 bits above: 65616
  // would have become 80. getsockname then writes the port really bound into `address`, which is
  // how port 0 turns into a usable number.
  if (port > 65535 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    // Taken before close, which may overwrite errno.
    std::string why = std::strerror(errno);
    ::close(listener);
    return std::unexpected(fmt::format("can't serve on 127.0.0.1:{}: {}", port, why));
  }
  // The constructor is private, so make_unique can't reach it. From here the object owns the
  // listener, and a later failure closes it through the destructor.
  std::unique_ptr<PhoneWeb> web(new PhoneWeb(driver, listener, ntohs(address.sin_port), std::move(threadStart)));
  auto serving = web->threadStart_([page = web.get()] { page->serve(); });
  if (!serving) return std::unexpected(std::string("can't start the page's thread"));
  // serve() may already be running by now; it never touches `serving_`, so this assignment doesn't
  // conflict with it.
  web->serving_ = std::move(*serving);
  return web;
}

// The token is drawn once for each object: 16 random bytes give 32 hex digits, and a page loaded
// from an earlier run can no longer post.
PhoneWeb::PhoneWeb(PhoneDriver& driver, int listener, unsigned port, ThreadStart threadStart)
    : driver_(driver),
      listener_(listener),
      port_(port),
      token_(hex(VornShared::randomBytes(16))),
      threadStart_(std::move(threadStart)) {}

PhoneWeb::~PhoneWeb() {
  // The order matters. serve() sees the flag within about 200 ms when idle, then joins its
  // connection threads, which still use this object's members. Only after that may the listener be
  // closed and the members go.
  stopping_ = true;
  if (serving_.joinable()) serving_.join();
  ::close(listener_);
}

std::string PhoneWeb::address() const { return fmt::format("http://127.0.0.1:{}/", port_); }

void PhoneWeb::serve() {
  while (!stopping_) {
    // Finished threads are joined here, before the limit is checked, so they don't count against
    // it. `done` is set as a thread's last step, so these joins hardly wait.
    std::erase_if(connections_, [](Connection& one) {
      if (!*one.done) return false;
      one.thread.join();
      return true;
    });
    // Waits at most 200 ms, so `stopping_` and finished threads are looked at even when nobody
    // connects.
    pollfd ready{listener_, POLLIN, 0};
    if (::poll(&ready, 1, 200) <= 0) continue;
    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // A reader that never reads holds its own thread only, for as long as `sendMs` allows.
    timeval limit{sendMs / 1000, (sendMs % 1000) * 1000};
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // Refused on the serving thread itself, as starting another thread just to say so would defeat
    // the limit.
    if (connections_.size() >= mostConnections) {
      sendAll(connection, refusal(503));
      ::close(connection);
      continue;
    }
    // Each connection on its own: a silent or slow one holds no other.
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto thread = threadStart_([this, connection, done] {
      answer(connection);
      ::close(connection);
      *done = true;
    });
    // No thread for it (a process limit): refused alone, the page goes on.
    if (!thread) {
      sendAll(connection, refusal(503));
      ::close(connection);
      continue;
    }
    // Kept only once the thread has started, so each entry can be joined exactly once, in the
    // sweep above or after the loop.
    connections_.push_back({std::move(*thread), done});
  }
  for (auto& one : connections_) one.thread.join();
}

void PhoneWeb::answer(int connection) {
  // One deadline covers head and body together, so a slow head leaves less time for the body.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(readMs);
  std::string bytes;
  auto headEnd = [&] { return bytes.find("\r\n\r\n"); };
  if (!readUntil(connection, bytes, mostHeadBytes + 4, deadline, [&] { return headEnd() != std::string::npos; }))
    return sendAll(connection, refusal(bytes.size() >= mostHeadBytes + 4 ? 431 : 408));
  // The first read may have brought body bytes too; `bodyAt` marks where they begin. With a blank
  // line found at 100, the head is bytes 0 to 99 and the body starts at 104.
  std::size_t bodyAt = headEnd() + 4;
  auto head = decodeHead(std::string_view(bytes).substr(0, bodyAt - 4));
  if (!head) return sendAll(connection, refusal(head.error()));
  // Checked before any page or form is handled, so a request under another name never receives the
  // token.
  if (!head->host || !loopbackHost(*head->host, port_)) return sendAll(connection, refusal(403));
  if (head->method == "GET" && head->path == "/")
    return sendAll(connection, response(200, "text/html; charset=utf-8", page()));
  // Unknown paths get 404 first; what then fails the next test is a known path with the wrong
  // method, such as GET of /answer.
  if (head->path != "/" && head->path != "/answer") return sendAll(connection, refusal(404));
  if (head->method != "POST" || head->path != "/answer") return sendAll(connection, refusal(405));
  // decodeHead has already bounded contentLength, so this sum can't overflow and the read stays
  // small.
  std::size_t whole = bodyAt + head->contentLength;
  if (!readUntil(connection, bytes, whole, deadline, [&] { return bytes.size() >= whole; }))
    return sendAll(connection, refusal(408));
  auto form = decodeForm(std::string_view(bytes).substr(bodyAt, head->contentLength));
  if (!form) return sendAll(connection, refusal(400));
  auto token = form->find("token");
  if (token == form->end() || !sameSecret(token->second, token_)) return sendAll(connection, refusal(403));
  // Runs before the lock below is taken, because post() takes `cards_` itself through stateOf().
  auto lines = post(*form);
  std::vector<std::string> shown;
  for (const auto& [id, offer] : driver_.shown()) shown.push_back(id);
  {
    std::lock_guard guard(cards_);
    // Stored together under one lock, so page() never pairs these lines with the question list of
    // another post.
    said_ = std::move(lines);
    saidAmong_ = std::move(shown);
  }
  // 303 makes the browser fetch the page with GET, so a reload doesn't send the answer again.
  sendAll(connection, response(303, "text/plain; charset=utf-8", "", "Location: /\r\n"));
}

std::shared_ptr<QuestionCardView::State> PhoneWeb::stateOf(const std::string& question) {
  std::lock_guard guard(cards_);
  // The map's operator[] adds an empty pointer for a new question, filled on the next line. page()
  // removes entries whose question is no longer shown.
  auto& kept = states_[question];
  if (!kept) kept = std::make_shared<QuestionCardView::State>();
  return kept;
}

std::vector<std::string> PhoneWeb::post(const std::map<std::string, std::string>& form) {
  auto field = [&](const char* name) -> std::string {
    auto at = form.find(name);
    return at == form.end() ? std::string() : at->second;
  };
  std::string question = field("question"), control = field("control");
  // The same choice of session as in page(), so an answer is looked up where its card was drawn
  // from.
  auto& session = driver_.cloud().isPaired() ? driver_.cloud() : driver_.mac();
  auto questions = session.questions();
  auto at = questions.find(question);
  // The page may be older than the inbox, so a question that has since gone gets a line of
  // explanation, not an error status.
  if (at == questions.end()) return {"That question no longer waits."};
  Handed handed;
  auto screen = cardScreen(at->second, session, stateOf(question), handed);
  // The presence of "text" decides, not its content: an empty box still counts as typing, while a
  // click sends no such field. The newline ends the typed text as a line.
  bool done = form.contains("text") ? screen.type(control, field("text") + "\n") : screen.tap(control);
  if (!done) return {"Nothing to answer with there."};
  // Through the driver, so a page's answer goes as a typed one does.
  if (!handed.option && !handed.pick) return {};  // a tick or a step: the card shows it on the next look
  auto said =
      driver_.answer(question, handed.option ? VornShared::PhonePick::option(handed.option->key) : *handed.pick);
  // Shown above whatever card comes next, so it names whom it answered.
  for (auto& line : said) line = at->second.agent.name + ": " + line;
  return said;
}

std::string PhoneWeb::page() {
  auto& session = driver_.cloud().isPaired() ? driver_.cloud() : driver_.mac();
  auto questions = driver_.shown();
  std::string cards;
  std::vector<std::string> said;
  {
    std::lock_guard guard(cards_);
    // States of questions no longer shown are dropped here, so the map doesn't grow over a long
    // run.
    std::erase_if(states_, [&](const auto& kept) {
      return std::ranges::none_of(questions, [&](const auto& shown) { return shown.first == kept.first; });
    });
    // One shown question missing from `saidAmong_` is enough to clear the lines. If A and B were
    // shown at the post, a page with only B keeps them, while one with B and C doesn't.
    if (std::ranges::any_of(questions, [&](const auto& shown) {
          return std::ranges::find(saidAmong_, shown.first) == saidAmong_.end();
        }))
      said_.clear();
    // Copied so the lock can end here; drawing the cards below calls stateOf(), which locks again.
    said = said_;
  }
  for (const auto& [id, offer] : questions) {
    // Drawing needs somewhere for the callbacks to write, but nothing is tapped here, so the
    // result is never read.
    Handed ignored;
    auto screen = cardScreen(offer, session, stateOf(id), ignored);
    std::string taps;
    std::vector<std::string> fields;
    controls(screen.screen(), true, taps, fields);
    std::string forms;
    for (const auto& field : fields)
      forms += fmt::format(
          "<form method=\"post\" action=\"/answer\"><input type=\"hidden\" name=\"token\" value=\"{}\">"
          "<input type=\"hidden\" name=\"question\" value=\"{}\"><input type=\"hidden\" name=\"control\" value=\"{}\">"
          "<input name=\"text\" aria-label=\"{}\"><button>Send</button></form>",
          token_, escapedHtml(id), escapedHtml(field), escapedHtml(field));
    cards += fmt::format("<section class=\"card\" data-question=\"{}\" data-taps=\"{}\">{}{}</section>\n",
                         escapedHtml(id), escapedHtml(taps), screen.svg(), forms);
  }
  if (cards.empty()) cards = "<p class=\"empty\">Nothing waits.</p>";
  std::string saidLines;
  for (const auto& line : said) saidLines += "<p>" + escapedHtml(line) + "</p>";
  // Doubled braces in the style are fmt's way to write single ones. The script is passed as an
  // argument, so its own braces stay as they are. The token is only hex digits and needs no
  // escaping.
  return fmt::format(
      "<!doctype html>\n<html><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Vorn phone</title>"
      "<style>body{{margin:0;font-family:'DejaVu Sans',sans-serif;background:#f2f2f7}}"
      "header,#said{{padding:12px 16px 0;font-size:13px;color:#555}}#inbox "
      "header{{padding-bottom:12px}}main,#said{{max-width:480px;margin:0 auto}}section.card{{margin:0 16px 12px}}"
      // A card is drawn at a phone's width and scaled to fit the window's
      // height, so its last choice shows without scrolling on a wide screen.
      "section.card svg{{display:block;width:100%;height:auto;max-height:calc(100vh - 72px)}}"
      "section.card g[id]{{cursor:pointer}}"
      "form{{display:flex;gap:8px;padding:8px 0}}form input{{flex:1}}.empty{{padding:16px}}</style>"
      "</head>\n<body><div id=\"said\">{}</div><main id=\"inbox\"><header id=\"summary\">{}</header>\n{}</main>\n"
      "<script>const TOKEN = \"{}\";{}</script></body></html>\n",
      saidLines, escapedHtml(driver_.summary()), cards, token_, script);
}

}  // namespace VornPhone
