// The fake server's strictness: a request nobody programmed fails the test
// that made it, on the test's own thread; a fallback makes such requests
// expected. Its gzip bomb is a valid stream of what it claims.
#include "testkit/fake_server.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace parlora::testkit {
namespace {

// Sends GET `target` and returns the status (-1 when no answer came).
int get(const FakeServer& server, const std::string& target) {
  httplib::Client client(server.url());
  const auto res = client.Get(target);
  return res ? res->status : -1;
}

TEST(FakeServer, AnUnprogrammedRequestFailsTheTestOnce) {
  EXPECT_NONFATAL_FAILURE(
      {
        FakeServer server;
        server.on("GET", "/known", Reply::data("1"));
        EXPECT_EQ(get(server, "/known"), 200);
        EXPECT_EQ(get(server, "/unknown?a=1"), 404);
        EXPECT_EQ(server.requests().size(), 2u);  // reported here
        EXPECT_EQ(server.last().target, "/unknown?a=1");  // and not again
      },
      "no route and no fallback for GET /unknown?a=1");

  // Never looked at: reported when the server goes.
  EXPECT_NONFATAL_FAILURE(
      {
        FakeServer server;
        server.on("POST", "/known", Reply::data("1"));
        EXPECT_EQ(get(server, "/known"), 404);
      },
      "no route and no fallback for GET /known");
}

TEST(FakeServer, AFallbackOrA404NamingTheRequestAnswers) {
  FakeServer server;
  server.fallback(Reply::text("elsewhere", 410));
  httplib::Client client(server.url());
  const auto fallback = client.Get("/x");
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->status, 410);
  EXPECT_EQ(fallback->body, "elsewhere");

  EXPECT_NONFATAL_FAILURE(
      {
        FakeServer strict;
        httplib::Client c(strict.url());
        const auto res = c.Get("/y?q");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404);
        EXPECT_EQ(res->body, "fake server: no reply for GET /y?q");
      },
      "GET /y?q");
}

TEST(Reply, AGzipBombIsAValidStreamOfZeros) {
  const Reply bomb = Reply::gzipBomb(5);
  EXPECT_LT(bomb.body.size(), 10000u);
  z_stream z{};
  ASSERT_EQ(inflateInit2(&z, 16 + 15), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bomb.body.data()));
  z.avail_in = static_cast<uInt>(bomb.body.size());
  std::vector<unsigned char> out(1 << 16);
  size_t total = 0;
  bool allZero = true;
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    rc = inflate(&z, Z_NO_FLUSH);
    const size_t n = out.size() - z.avail_out;
    for (size_t i = 0; i < n; ++i) allZero = allZero && out[i] == 0;
    total += n;
  }
  inflateEnd(&z);
  EXPECT_EQ(rc, Z_STREAM_END);  // the check value and length match
  EXPECT_EQ(total, size_t{5} << 20);
  EXPECT_TRUE(allZero);
}

}  // namespace
}  // namespace parlora::testkit
