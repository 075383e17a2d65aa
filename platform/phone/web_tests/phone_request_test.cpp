// The page's request decoder: what it takes, and the status that refuses
// everything else.
#include "phone_request.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using VornPhone::decodeForm;
using VornPhone::decodeHead;

TEST(PhoneRequest, HeadsTakenOrRefused) {
  // Each head is given without the blank line that ends it on the wire.
  struct Case {
    std::string head;
    int refused;  // 0: taken
  };
  // Builds a request line followed by 33 small headers, so it is refused for their number and not
  // for their length.
  const std::string many = [] {
    std::string text = "GET / HTTP/1.1";
    for (int i = 0; i < 33; ++i) text += "\r\nX-" + std::to_string(i) + ": 1";
    return text;
  }();
  // A repeated Content-Length is refused even when both values agree. A length too big for 64 bits
  // counts as malformed (400), while 8193, one more than 8192, reads well but is too large (413).
  const Case cases[] = {
      {"GET /?x=1 HTTP/1.1\r\nHost: 127.0.0.1:80", 0},
      {"POST /answer HTTP/1.1\r\nhost: localhost:80\r\nContent-Length: 12", 0},
      {"GET / HTTP/1.0\r\nHost: 127.0.0.1:80", 400},
      {"GET http://x/ HTTP/1.1", 400},
      {"GET  / HTTP/1.1", 400},
      {"GET / HTTP/1.1\r\nHost: a\r\nHost: b", 400},
      {"GET / HTTP/1.1\r\nNo colon here", 400},
      {"GET / HTTP/1.1\r\nX: bell\a", 400},
      {"POST /answer HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1", 400},
      {"POST /answer HTTP/1.1\r\nContent-Length: -1", 400},
      {"POST /answer HTTP/1.1\r\nContent-Length: 99999999999999999999999", 400},
      {"POST /answer HTTP/1.1\r\nContent-Length: 8193", 413},
      {"POST /answer HTTP/1.1\r\nTransfer-Encoding: chunked", 501},
      {many, 431},
      {"GET /" + std::string(9000, 'a') + " HTTP/1.1", 431},
  };
  for (const auto& c : cases) {
    auto head = decodeHead(c.head);
    // A head that was taken has no error to read, so it is mapped to 0. The message is cut to 80
    // characters because one head is over 9000 long.
    EXPECT_EQ(head ? 0 : head.error(), c.refused) << c.head.substr(0, 80);
  }
  // The query is dropped from the path, and the spaces around the host's value are trimmed.
  auto post = decodeHead("POST /answer?a HTTP/1.1\r\nHost:  localhost:80 \r\nContent-Length: 12");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->method, "POST");
  EXPECT_EQ(post->path, "/answer");
  EXPECT_EQ(post->host, "localhost:80");
  EXPECT_EQ(post->contentLength, 12u);
}

TEST(PhoneRequest, FormsDecodeOrAreRefused) {
  // A plus becomes a space, %21 an exclamation mark and %20 a space, so the text reads "Run it!
  // now".
  auto form = decodeForm("token=ab&text=Run+it%21%20now&control=answer-1");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->at("token"), "ab");
  EXPECT_EQ(form->at("text"), "Run it! now");
  EXPECT_EQ(form->at("control"), "answer-1");
  EXPECT_EQ(decodeForm("empty=")->at("empty"), "");
  // Refused are cut or non-hex escapes, a repeated name, an empty name, an empty pair, and nine
  // fields.
  for (const char* bad : {"a=%2", "a=%zz", "a=%", "a=1&a=2", "=1", "a=1&&b=2", "a=1&b=2&c=3&d=4&e=5&f=6&g=7&h=8&i=9"})
    EXPECT_FALSE(decodeForm(bad)) << bad;
}

TEST(PhoneRequest, OnlyLoopbackHostsAtThePort) {
  EXPECT_TRUE(VornPhone::loopbackHost("127.0.0.1:8080", 8080));
  EXPECT_TRUE(VornPhone::loopbackHost("LocalHost:8080", 8080));
  // The whole host must match, with its port: a longer name that contains a good one fails, and so
  // does 127.0.0.2.
  for (const char* other : {"127.0.0.1:8081", "127.0.0.1", "evil.example:8080", "localhost.evil:8080", "127.0.0.2:8080",
                            ":8080", "x127.0.0.1:8080"})
    EXPECT_FALSE(VornPhone::loopbackHost(other, 8080)) << other;
}

}  // namespace
