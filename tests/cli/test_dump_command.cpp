// The dump command: scope errors before the token, warnings on stderr, the
// company folder on stdout.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_run.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::cli {
namespace {

using testing::runCli;
using testkit::FakeServer;
using testkit::Reply;
using testkit::TempDir;

TEST(DumpCommand, ScopeErrorWinsOverMissingToken) {
  const auto r = runCli({"dump", "agents", " Agent "});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "error: unknown dump scope \" Agent \" (want company, agents, records, whatsapp_accounts, all)\n");
  const auto noToken = runCli({"dump"});
  EXPECT_EQ(noToken.err, "error: --token or PARLORA_TOKEN is required\n");
}

TEST(DumpCommand, PrintsWarningsThenTheFolder) {
  FakeServer server;
  server.on("GET", "/rest-api/profile", Reply::data(R"({"companies":{"name":"Acme Pte. Ltd."}})"));
  std::string collections = "[";
  for (int i = 0; i < 100; ++i) collections += (i ? "," : "") + std::string(R"({"id":"c)") + std::to_string(i) + R"(","name":"C"})";
  collections += "]";
  server.on("GET", "/rest-api/collections", Reply::data(collections));
  server.fallback(Reply::data("[]"));
  TempDir dir;
  const std::string out = (dir.path() / "exports").string();
  const auto r = runCli({"dump", "records", "--out", out, "--pagesize", "5"},
                        {{"PARLORA_TOKEN", "t"}, {"PARLORA_BASE_URL", server.url()}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, out + "/Acme_Pte._Ltd\n");
  EXPECT_EQ(r.err, "warning: collections list returned 100 items (REST max); export may be truncated\n");
  EXPECT_TRUE(std::filesystem::is_directory(out + "/Acme_Pte._Ltd/records/C_100"));
  EXPECT_FALSE(std::filesystem::exists(out + "/Acme_Pte._Ltd/company.yml"));
  for (const auto& req : server.requests()) EXPECT_EQ(req.query.find("pagesize=5"), std::string::npos);
}

TEST(DumpCommand, FailureReportsTheErrorAndPrintsNoPath) {
  FakeServer server;
  server.on("GET", "/rest-api/profile",
            Reply::json(R"({"success":false,"error":"unauthorized","message":"Bad token"})", 401));
  TempDir dir;
  const auto r = runCli({"dump", "--out", dir.path().string()},
                        {{"PARLORA_TOKEN", "t"}, {"PARLORA_BASE_URL", server.url()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: unauthorized\nmessage: Bad token\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace parlora::cli
