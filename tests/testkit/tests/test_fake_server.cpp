// The fake server's strictness: a request nobody programmed fails the test
// that made it, on the test's own thread; a fallback makes such requests
// expected; every route can be required to have been used.
#include "testkit/fake_server.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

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

}  // namespace
}  // namespace parlora::testkit
