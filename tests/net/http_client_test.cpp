// HttpGet against the test peers (nginx and the raw peer), and the response
// parsing on its own.
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "common/peers.h"
#include "common/scratch_dir.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/tls.h"

namespace support {
namespace {

using testing_support::PeerFile;
using testing_support::PeerPort;
using testing_support::ReadFile;

const std::string kNothing = "<nothing saved>";

// What HttpGet saved (the file is deleted), or kNothing.
std::string Fetch(const std::string& url, const std::string& request = "",
                  const std::string& proxy = "", const std::string& headers = "",
                  uint32_t deadlineMs = kHttpDeadlineMs, bool saveHeaders = false) {
  std::string name = "unchanged";
  HttpGet(url, saveHeaders, request, name, proxy, headers, deadlineMs);
  if (name.empty()) return kNothing;
  std::string content = ReadFile(name);
  platform::DeleteFile(name);
  return content;
}

std::string Port(const std::string& peer) {
  return std::to_string(PeerPort(peer));
}

std::string Url(const std::string& peer, const std::string& path,
                const std::string& host = "127.0.0.1") {
  return (peer.starts_with("https") ? "https://" : "http://") + host + ":" + Port(peer) + path;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a peer logged from now on: a client's bytes to a raw peer scenario
// ("raw-<scenario>.log"), or nginx's requests ("nginx\\access.log").
class PeerLog {
 public:
  explicit PeerLog(const std::string& name)
      : path_(PeerFile(name)), start_(ReadAll(path_).size()) {}
  std::string Since() const { return ReadAll(path_).substr(start_); }

 private:
  std::string path_;
  size_t start_;
};

class HttpGetTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(PeerPort("http-plain"), 0) << "the test peers are not running";
  }
};

TEST_F(HttpGetTest, NginxStatusesRedirectsAndAuthorization) {
  const std::string plain = Port("http-plain");
  const struct {
    std::string url, saved;
  } cases[] = {
      {Url("http-plain", "/index.html"), "hello from nginx\n"},
      {"HTTP://localhost:" + plain, "hello from nginx\n"},  // no path: "/"
      {Url("http-plain", "/missing.html"), kNothing},
      {Url("http-plain", "/a/b.html?x=1"), "next\n"},         // Location "next.html"
      {Url("http-plain", "/a/b/deep.html"), "up\n"},          // "../../../../up.html" stops at "/"
      {Url("http-plain", "/loop"), kNothing},                 // redirects for ever
      {Url("http-plain", "/private/secret.html"), kNothing},  // 401
      {"http://u:p@127.0.0.1:" + plain + "/private/secret.html", "secret\n"},
      {"http://u:wrong@127.0.0.1:" + plain + "/private/secret.html", kNothing},
  };
  for (const auto& c : cases) EXPECT_EQ(Fetch(c.url), c.saved) << c.url;
}

TEST_F(HttpGetTest, RepliesNoRealServerSends) {
  const struct {
    std::string scenario, path, saved;
  } cases[] = {
      {"http-content-location-first", "/", "right"},
      {"http-status-in-reason", "/", kNothing},
      {"http-huge-headers", "/", kNothing},
      {"http-endless", "/", kNothing},     // stops at the body cap
      {"http-short-body", "/", kNothing},  // Content-Length not reached
      {"http-no-length", "/", "read until close"},
      {"http-redirect-chain", "/r/32", "end of chain"},
      {"http-redirect-chain", "/r/33", kNothing},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Fetch(Url("raw-" + c.scenario, c.path)), c.saved) << c.scenario << c.path;
}

TEST_F(HttpGetTest, RequestBytesOnTheWire) {
  const std::string port = Port("raw-http-record"), host = "Host: 127.0.0.1:" + port + "\r\n";
  const std::string end = "Connection: close\r\n\r\n";
  const struct {
    std::string url, request, proxy, headers, sent;  // sent "" when the request is refused
  } cases[] = {
      {"http://127.0.0.1:" + port, "", "", "", "GET / HTTP/1.1\r\n" + host + end},
      {"http://u:p@127.0.0.1:" + port + "/x", "", "", "",
       "GET /x HTTP/1.1\r\n" + host + "Authorization: Basic dTpw\r\n" + end},
      {"http://127.0.0.1:" + port + "/a b\x7f", "", "", "",
       "GET /a%20b%7F HTTP/1.1\r\n" + host + end},
      {"http://127.0.0.1:" + port + "/x?y#z", "", "", "", "GET /x?y HTTP/1.1\r\n" + host + end},
      {"http://127.0.0.1:" + port + "/go?to=https://x", "", "", "",
       "GET /go?to=https://x HTTP/1.1\r\n" + host + end},
      {"http://127.0.0.1:" + port + "/form", "POST\nbody=1", "", "X-Test: 1\r\n",
       "POST /form HTTP/1.1\r\n" + host + "X-Test: 1\r\n" + end + "body=1"},
      {"http://example.invalid:8080/p?q", "", "127.0.0.1:" + port, "",
       "GET http://example.invalid:8080/p?q HTTP/1.1\r\nHost: example.invalid:8080\r\n" + end},
      {"http://127.0.0.1:" + port + "/x\r\nInjected: 1", "", "", "", ""},
      {"ftp://127.0.0.1:" + port + "/", "", "", "", ""},
      {"https://example.invalid/", "", "127.0.0.1:" + port, "", ""},  // never through a proxy
  };
  for (const auto& c : cases) {
    PeerLog log("raw-http-record.log");
    EXPECT_EQ(Fetch(c.url, c.request, c.proxy, c.headers), c.sent.empty() ? kNothing : "recorded")
        << c.url;
    EXPECT_EQ(log.Since(), c.sent) << c.url;
  }
}

TEST_F(HttpGetTest, CookiesAndCredentialsStayWithTheirHost) {
  const std::string host = "Host: 127.0.0.1:" + Port("raw-http-cookies") + "\r\n";
  const std::string auth = "Authorization: Basic dTpw\r\n", end = "Connection: close\r\n\r\n";
  PeerLog cookies("raw-http-cookies.log"), elsewhere("raw-http-record.log");
  EXPECT_EQ(Fetch("http://u:p@127.0.0.1:" + Port("raw-http-cookies") + "/start"), "recorded");
  EXPECT_EQ(cookies.Since(), "GET /start HTTP/1.1\r\n" + host + auth + end +
                                 "GET /hop HTTP/1.1\r\n" + host + auth + "Cookie: id=abc\r\n" +
                                 end + "GET /last HTTP/1.1\r\n" + host + auth +
                                 "Cookie: id=def\r\n" + end);
  EXPECT_EQ(elsewhere.Since(),
            "GET /elsewhere HTTP/1.1\r\nHost: localhost:" + Port("raw-http-record") + "\r\n" + end);
}

TEST_F(HttpGetTest, SavedHeadersAndLargeBody) {
  std::string saved = Fetch(Url("http-plain", "/index.html"), "", "", "", kHttpDeadlineMs, true);
  EXPECT_TRUE(saved.starts_with("HTTP/1.1 200 OK\r\n")) << saved;
  EXPECT_NE(saved.find("\r\nContent-Length: 17\r\n"), std::string::npos) << saved;
  EXPECT_TRUE(saved.ends_with("\r\n\r\nhello from nginx\n")) << saved;
  std::string large = ReadAll(PeerFile("nginx\\www\\large.bin"));
  ASSERT_EQ(large.size(), 3000000u);
  EXPECT_TRUE(Fetch(Url("http-plain", "/large.bin")) == large);
}

TEST_F(HttpGetTest, TrickleEndsAtTheDeadline) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Fetch(Url("raw-http-trickle", "/"), "", "", "", 500), kNothing);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// The next name of the counter: the four hexadecimal digits before ".tmp".
std::string NextName(const std::string& name) {
  size_t digits = name.size() - 8;
  char next[8];
  std::snprintf(next, sizeof next, "%04x",
                (std::stoi(name.substr(digits, 4), nullptr, 16) + 1) & 0xffff);
  return name.substr(0, digits) + next + ".tmp";
}

TEST_F(HttpGetTest, TemporaryFilesAreNewEvenWithinOneSecond) {
  platform::VirtualClock clock;  // the same second for every request
  platform::InstallClock(&clock);
  std::string first, second;
  HttpGet(Url("http-plain", "/index.html"), false, "", first);
  ASSERT_FALSE(first.empty());
  const std::string taken = NextName(first);
  ASSERT_TRUE(testing_support::WriteFile(taken, "keep"));
  HttpGet(Url("http-plain", "/index.html"), false, "", second);
  platform::InstallClock(nullptr);
  EXPECT_NE(second, first);
  EXPECT_NE(second, taken);
  EXPECT_EQ(ReadFile(taken), "keep");
  EXPECT_EQ(ReadFile(second), "hello from nginx\n");
  for (const std::string& name : {first, second, taken}) platform::DeleteFile(name);
}

#ifdef _WIN32
// Wine's SSL policy matches no address of a certificate (measured): refused.
const std::string kSavedByAddress = kNothing;
#else
const std::string kSavedByAddress = "hello from nginx\n";
#endif

TEST_F(HttpGetTest, HttpsOnlyWithAVerifiedServer) {
  PeerLog nginx("nginx\\access.log");
  // The test CA is unknown until the test trusts it.
  EXPECT_EQ(Fetch(Url("https-good", "/refused-unknown-ca", "localhost")), kNothing);
  ASSERT_TRUE(platform::SetTrustAnchor(PeerFile("tls\\ca.pem")));
  const struct {
    std::string url, saved;
  } cases[] = {
      {Url("https-good", "/index.html", "localhost"), "hello from nginx\n"},
      {Url("https-good", "/index.html"), kSavedByAddress},  // the address in the certificate
      {Url("https-wrong-name", "/refused-wrong-name", "localhost"), kNothing},
      {Url("https-self-signed", "/refused-self-signed", "localhost"), kNothing},
      {Url("http-plain", "/to-https"), "hello from nginx\n"},
      {Url("https-good", "/to-http", "localhost"), kNothing},  // never from https to http
      // Without a length only close_notify ends the body; a cut connection may have lost some.
      {"https://localhost:" + Port("raw-https-close-notify") + "/", "read until close"},
      {"https://localhost:" + Port("raw-https-cut") + "/", kNothing},
  };
  for (const auto& c : cases) EXPECT_EQ(Fetch(c.url), c.saved) << c.url;
  EXPECT_TRUE(Fetch(Url("https-good", "/large.bin", "localhost")) ==
              ReadAll(PeerFile("nginx\\www\\large.bin")));
  EXPECT_TRUE(platform::SetTrustAnchor(""));
  // Nothing reached nginx in clear: no refused request and no downgraded redirect.
  std::string access = nginx.Since();
  EXPECT_NE(access.find("/to-http "), std::string::npos);
  EXPECT_EQ(access.find("/refused-"), std::string::npos);
  EXPECT_EQ(access.find("/downgraded.html"), std::string::npos);
}

TEST(HttpParsingTest, ResponseHead) {
  const struct {
    std::string block;
    int status;
    std::string location;
    int64_t length;
    std::string cookie;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", 200, "", 12, ""},
      {"http/1.0  302\r\n\r\n", 302, "", kNoContentLength, ""},
      {"HTTP/1.1 500 Error 200\r\n\r\n", 500, "", kNoContentLength, ""},
      {"HTTP/1.1 301 Moved\r\nContent-Location: /wrong\r\nlocation:  /right \r\n\r\n", 301,
       "/right", kNoContentLength, ""},
      {"HTTP/1.1 200 OK\r\nX-Content-Length: 5\r\n\r\n", 200, "", kNoContentLength, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\n", 200, "", kBadContentLength, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", 200, "", kBadContentLength, ""},
      {"HTTP/1.1 302 Found\r\nSet-Cookie: a=b; Path=/\r\nSet-Cookie: c=d\r\n\r\n", 302, "",
       kNoContentLength, "a=b"},
      {"HTTP/1.1 200 OK\r\nSet-Cookie: a=b\rInjected: 1\r\n\r\n", 200, "", kNoContentLength, ""},
      {"Location: /status-line 200\r\n\r\n", 0, "", kNoContentLength, ""},
      {"HTTP/1.1 2000 OK\r\n\r\n", 0, "", kNoContentLength, ""},
      {"HTTP/1.1 050 OK\r\n\r\n", 0, "", kNoContentLength, ""},
      {"", 0, "", kNoContentLength, ""},
  };
  for (const auto& c : cases) {
    HttpResponseHead head = ParseResponseHead(c.block);
    EXPECT_EQ(head.status, c.status) << c.block;
    EXPECT_EQ(head.location, c.location) << c.block;
    EXPECT_EQ(head.contentLength, c.length) << c.block;
    EXPECT_EQ(head.cookie, c.cookie) << c.block;
  }
}

TEST(HttpParsingTest, Urls) {
  const struct {
    std::string url;
    bool ok, secure;
    std::string host, path, user, password, authority;
  } cases[] = {
      {"HTTPS://Example.com", true, true, "Example.com", "/", "", "", "Example.com"},
      {"http://u%3a:p%40w@h:8080/a b", true, false, "h", "/a%20b", "u:", "p@w", "h:8080"},
      {"http://[::1]:80/x", true, false, "::1", "/x", "", "", "[::1]"},
      {"https://[::1]:8443?q", true, true, "::1", "/?q", "", "", "[::1]:8443"},
      {"http://go/?to=https://x", true, false, "go", "/?to=https://x", "", "", "go"},
      {"http://h%0d%0aX:1/", false, false, "", "", "", "", ""},
      {"http://h%20x/", false, false, "", "", "", "", ""},
      {"http:///x", false, false, "", "", "", "", ""},
      {"ftp://h/", false, false, "", "", "", "", ""},
      {"http://h/x\nGET /y", false, false, "", "", "", "", ""},
      {"http://h/a?q#f?g", true, false, "h", "/a?q", "", "", "h"},  // the fragment stays here
      {"http://h#f", true, false, "h", "/", "", "", "h"},
      {"http://h:65535/", true, false, "h", "/", "", "", "h:65535"},
      {"http://h:0/", false, false, "", "", "", "", ""},  // no port becomes the default one
      {"http://h:65536/", false, false, "", "", "", "", ""},
      {"https://[::1]:99999/", false, false, "", "", "", "", ""},
      {"http://h:8o/", false, false, "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    HttpUrl url;
    ASSERT_EQ(ParseHttpUrl(c.url, url), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(url.secure, c.secure) << c.url;
    EXPECT_EQ(url.host, c.host) << c.url;
    EXPECT_EQ(url.path, c.path) << c.url;
    EXPECT_EQ(url.user, c.user) << c.url;
    EXPECT_EQ(url.password, c.password) << c.url;
    EXPECT_EQ(HttpAuthority(url), c.authority) << c.url;
  }
}

TEST(HttpParsingTest, Redirects) {
  const struct {
    std::string current, location, next;
  } cases[] = {
      {"http://h:81/a/b.html?x=1", "next.html", "http://h:81/a/next.html"},
      {"http://h/a/b.html", "/c/d?y=../1", "http://h/c/d?y=../1"},
      {"http://h/a/b/c.html", "../../../../x", "http://h/x"},
      {"http://h/a/b/c.html", "../", "http://h/a/"},
      {"https://[::1]:8443/a/b", "c", "https://[::1]:8443/a/c"},
      {"http://h/a", "https://other/x", "https://other/x"},
      {"https://h/a", "HTTP://h/a", ""},  // no downgrade
      {"http://h/a", "ftp://h/x", ""},
      {"http://h/a", "/x\r\nInjected: 1", ""},
  };
  for (const auto& c : cases) {
    HttpUrl current;
    ASSERT_TRUE(ParseHttpUrl(c.current, current)) << c.current;
    EXPECT_EQ(ResolveRedirect(current, c.location), c.next) << c.current << " + " << c.location;
  }
}

}  // namespace
}  // namespace support
