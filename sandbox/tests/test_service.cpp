// The service's rules, request by request, in-process on the demo company.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "harness.hpp"
#include "objects.hpp"

namespace parlora::sandbox::testing {
namespace {

// The find result is dereferenced unchecked, so the envelope must hold an array under data. Tests
// call this on replies they expect to succeed; an error envelope has only error, message and
// success.
size_t dataSize(const json::Value& envelope) { return envelope.find("data")->asArray().size(); }

// Runs near misses of the right header: a wrong token, a trailing space, a lower-case scheme, a
// bare token and another scheme. The token has to match exactly, without trimming or case folding.
TEST(Auth, EveryRequestNeedsTheBearerToken) {
  Harness h;
  // The whole body is compared as text, so member order and wording are part of the contract, and
  // a refused caller reads the same answer whatever was wrong with the header.
  const std::string golden = R"({"error":"unauthorized","message":"Missing or invalid bearer token","success":false})";
  struct Case {
    std::string method, target, authorization;
  } cases[] = {
      {"GET", "/rest-api/accounts", ""},
      {"GET", "/rest-api/accounts", "Bearer wrong"},
      {"GET", "/rest-api/accounts", "Bearer test-token "},
      {"GET", "/rest-api/accounts", "bearer test-token"},
      {"GET", "/rest-api/accounts", "test-token"},
      {"POST", "/rest-api/collections", "Bearer "},
      {"DELETE", "/rest-api/schedules/unknown", "Basic dGVzdC10b2tlbg=="},
      {"GET", "/rest-api/no-such-endpoint", ""},
  };
  // Two targets would give 404 with a good token: the unknown schedule and the unknown endpoint.
  // Getting 401 for them shows that the token is checked before the route or the id is looked up.
  for (const Case& c : cases) {
    Response r = h.call(c.method, c.target, R"({"name":"x"})", c.authorization);
    EXPECT_EQ(r.status, 401) << c.method << " " << c.target << " with " << c.authorization;
    EXPECT_EQ(r.body, golden);
  }
  // Control case: the same path works with the harness's default credentials, so the refusals
  // above come from the header and not from the target.
  EXPECT_EQ(h.call("GET", "/rest-api/accounts").status, 200);
}

// Separates two failures: a path that matches no endpoint gives 404, while a known path with an
// unsupported method gives 405. The accounts path ending in m1 has one segment too many for the
// account messages endpoint, so it counts as unknown.
TEST(Routing, UnknownEndpointsAndMethods) {
  Harness h;
  struct Case {
    std::string method, target;
    int status;
    std::string code;
  } cases[] = {
      {"GET", "/rest-api/nothing", 404, "not_found"},
      {"GET", "/rest-api/accounts/a1/messages/m1", 404, "not_found"},
      {"GET", "/other/accounts", 404, "not_found"},
      {"GET", "/", 404, "not_found"},
      {"DELETE", "/rest-api/accounts", 405, "method_not_allowed"},
      {"PUT", "/rest-api/settings", 405, "method_not_allowed"},
      {"POST", "/rest-api/chats", 405, "method_not_allowed"},
  };
  for (const Case& c : cases) {
    Response r = h.call(c.method, c.target);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
    json::Value body = parsed(r);
    // Only the code and the success flag are compared, so the message text of routing errors may
    // change without breaking this test.
    EXPECT_EQ(textOf(body, "error"), c.code) << r.body;
    EXPECT_FALSE(isTrue(body, "success"));
  }
}

TEST(Envelope, SuccessCarriesDataAndMeta) {
  Harness h;
  Response r = h.call("GET", "/rest-api/chats?pagesize=2");
  // A fatal check, because the lines below dereference data and meta, which an error reply would
  // not hold.
  ASSERT_EQ(r.status, 200);
  json::Value body = parsed(r);
  EXPECT_TRUE(isTrue(body, "success"));
  EXPECT_EQ(dataSize(body), 2u);
  // Comparing the compact text pins the full content of meta: an extra member would fail here too.
  // The count is the number of rows returned, and pagesize is the limit that was asked for.
  EXPECT_EQ(json::toCompact(*body.find("meta")).value(), R"({"count":2,"pagesize":2})");
}

TEST(PageSize, OneToHundredWithHundredByDefault) {
  Harness h;
  // The values sit just outside the range (0 and 101) or are not plain whole numbers. A lenient
  // parser would read 5x as 5 or 1.5 as 1, and the last value does not fit in 32 bits, so it must
  // be refused rather than wrapped.
  const char* refused[] = {"0", "101", "-1", "abc", "", "1.5", "+5", "5x", "99999999999"};
  // The search path brings its own valid q and a trailing ampersand; without q the request would
  // fail on the search rule instead of on pagesize.
  const char* paged[] = {"/rest-api/messages",  "/rest-api/chats",       "/rest-api/chats/search?q=priya&",
                         "/rest-api/schedules", "/rest-api/collections", "/rest-api/records",
                         "/rest-api/scheduled-messages"};
  for (const char* path : paged) {
    // A path without a query needs a question mark before pagesize. The search path already ends
    // in an ampersand, so it gets nothing: it becomes /rest-api/chats/search?q=priya&pagesize=0.
    std::string sep = std::string(path).find('?') == std::string::npos ? "?" : "";
    for (const char* value : refused) {
      Response r = h.call("GET", std::string(path) + sep + "pagesize=" + value);
      EXPECT_EQ(r.status, 400) << path << " pagesize=" << value;
      EXPECT_EQ(r.body, R"({"error":"validation_error","message":"pagesize must be an integer from 1 to 100","success":false})");
    }
    // 100 is the upper edge and must pass where 101 fails.
    EXPECT_EQ(h.call("GET", std::string(path) + sep + "pagesize=100").status, 200) << path;
  }
  // No pagesize is sent here. The seed's 12 messages fit below the default of 100, so they come
  // back together, while meta still reports 100 as the limit in force.
  json::Value all = h.ok("GET", "/rest-api/messages");
  EXPECT_EQ(dataSize(all), 12u);
  EXPECT_EQ(all.find("meta")->find("pagesize")->asNumber().integer, 100);
  EXPECT_EQ(dataSize(h.ok("GET", "/rest-api/messages?pagesize=3")), 3u);
  EXPECT_EQ(dataSize(h.ok("GET", "/rest-api/messages?pagesize=1")), 1u);
}

TEST(Messages, NewestFirstWithTheirChat) {
  Harness h;
  json::Value page = h.ok("GET", "/rest-api/messages?pagesize=2");
  const json::Array& list = page.find("data")->asArray();
  // Timestamps are compared as text, which follows time order as long as they share one
  // fixed-width UTC form. Equal times are allowed.
  EXPECT_GE(textOf(list[0], "timestamp"), textOf(list[1], "timestamp"));
  // The chat comes embedded as an object, so a client can show its name without a second request.
  EXPECT_EQ(textOf(*list[0].find("chat"), "name"), "Priya Raman");
  // Ids are looked up by name throughout these tests, so they do not depend on the id values in
  // the seed.
  std::string support = h.idOf("accounts", "name", "Harbourline Support");
  json::Value mine = h.ok("GET", "/rest-api/accounts/" + support + "/messages");
  EXPECT_EQ(dataSize(mine), 4u);
  // The count alone could be right with the wrong rows, so the owner of every row is checked too.
  for (const json::Value& m : mine.find("data")->asArray()) EXPECT_EQ(textOf(m, "account_id"), support);
}

// The minimum applies to the decoded, trimmed query and counts characters, not bytes. The query
// +ab+ decodes to ab between two spaces and is refused at two characters. Two accented letters
// take four bytes in UTF-8 yet are refused, while three pass and simply find nothing.
TEST(ChatSearch, NeedsThreeCharacters) {
  Harness h;
  struct Case {
    std::string query;
    int status;
    size_t hits;
  } cases[] = {
      {"", 400, 0},           {"q=", 400, 0},          {"q=ab", 400, 0},          {"q=+ab+", 400, 0},
      {"q=%C3%A9%C3%A9", 400, 0}, {"q=%C3%A9%C3%A9%C3%A9", 200, 0}, {"q=caf", 200, 1},       {"q=CAF%C3%89", 200, 1},   {"q=Raman", 200, 1},
      {"q=55510", 200, 6},    {"q=nobody+here", 200, 0}, {"q=office", 200, 2},
  };
  // Matching ignores case: the upper-case spelling of the caf query finds one chat, as the
  // lower-case one does. A valid query without a match is a success with an empty list, not a 404.
  for (const Case& c : cases) {
    Response r = h.call("GET", "/rest-api/chats/search?" + c.query);
    EXPECT_EQ(r.status, c.status) << c.query << ": " << r.body;
    // The two outcomes need different checks, since a refused search has a message but no data
    // array to count.
    if (c.status == 400) {
      EXPECT_EQ(textOf(parsed(r), "message"), "q must be at least 3 characters");
    } else {
      EXPECT_EQ(dataSize(parsed(r)), c.hits) << c.query;
    }
  }
}

TEST(ChatMessages, MetaHoldsTheChatAndPageSize) {
  Harness h;
  std::string chat = h.idOf("chats", "name", "Marcus Lee");
  // The limit of 5 is larger than the chat's two messages, so the check on meta below can tell the
  // requested limit from the row count.
  json::Value r = h.ok("GET", "/rest-api/chats/" + chat + "/messages?pagesize=5");
  EXPECT_EQ(dataSize(r), 2u);
  // Here meta holds the chat as an object next to the page size, so the rows are not the only
  // place that tells which chat was read.
  EXPECT_EQ(textOf(*r.find("meta")->find("chat"), "id"), chat);
  EXPECT_EQ(r.find("meta")->find("pagesize")->asNumber().integer, 5);
}

// The harness clock stands still, so today and tomorrow are fixed days and the dates in the table
// can be literals. The days just before and just after that pair mark both edges.
TEST(ScheduledMessages, OnlyTodayOrTomorrowUTC) {
  Harness h;
  struct Case {
    std::string query;
    int status;
    size_t hits;
  } cases[] = {
      {"", 200, 3},
      {"?date=", 200, 3},
      {"?date=2025-05-14", 200, 3},
      {"?date=2025-05-15", 200, 3},
      {"?date=2025-05-13", 400, 0},
      {"?date=2025-05-16", 400, 0},
      {"?date=2025-5-15", 400, 0},
      {"?date=tomorrow", 400, 0},
      {"?date=2025-05-15T00:00:00Z", 400, 0},
      {"?date=2025-02-30", 400, 0},
  };
  // The format is strict: a month without its leading zero, a word or a date with a time part is
  // refused, even where it would mean an allowed day. Malformed and out-of-range dates share one
  // message.
  for (const Case& c : cases) {
    Response r = h.call("GET", "/rest-api/scheduled-messages" + c.query);
    EXPECT_EQ(r.status, c.status) << c.query << ": " << r.body;
    if (c.status == 200) {
      EXPECT_EQ(dataSize(parsed(r)), c.hits) << c.query;
    } else {
      EXPECT_EQ(textOf(parsed(r), "message"), "date must be today or tomorrow (UTC) as YYYY-MM-DD");
    }
  }
}

// Covers ids in the path, in the query and in the body. The last case holds an encoded slash,
// which stays inside one segment, so the request still reaches the record lookup and names the
// record, not the endpoint, as missing.
TEST(NotFound, UnknownIdsGive404) {
  Harness h;
  struct Case {
    std::string method, target, message;
  } cases[] = {
      {"GET", "/rest-api/accounts/nope/messages", "Account not found"},
      {"PATCH", "/rest-api/accounts/nope", "Account not found"},
      {"GET", "/rest-api/chats/nope/messages", "Chat not found"},
      {"GET", "/rest-api/schedules/nope", "Schedule not found"},
      {"PATCH", "/rest-api/schedules/nope", "Schedule not found"},
      {"DELETE", "/rest-api/schedules/nope", "Schedule not found"},
      {"DELETE", "/rest-api/scheduled-messages/nope", "Scheduled message not found"},
      {"GET", "/rest-api/collections/nope", "Collection not found"},
      {"GET", "/rest-api/collections/nope/records", "Collection not found"},
      {"GET", "/rest-api/records/nope", "Record not found"},
      {"GET", "/rest-api/records?collection=nope", "Collection not found"},
      {"POST", "/rest-api/records", "Collection not found"},
      {"GET", "/rest-api/records/a%2Fb", "Record not found"},
  };
  for (const Case& c : cases) {
    // One body serves every case. The POST needs its unknown collection to get as far as the
    // lookup. The account PATCH carries a name, which is refused with 400 on an existing account,
    // so the 404 here shows that the id is resolved before the body is judged.
    Response r = h.call(c.method, c.target, R"({"collection":"nope","name":"n"})");
    EXPECT_EQ(r.status, 404) << c.method << " " << c.target;
    EXPECT_EQ(r.body, R"({"error":"not_found","message":")" + c.message + R"(","success":false})");
  }
}

TEST(Bodies, WritesNeedAJsonObject) {
  Harness h;
  // The PATCH targets need ids that exist; with an unknown id the reply would be 404 before the
  // body was looked at.
  std::string account = h.idOf("accounts", "name", "Harbourline Sales");
  std::string schedule = h.idOf("schedules", "status", "paused");
  const std::string targets[][2] = {{"POST", "/rest-api/messages"},     {"POST", "/rest-api/schedules"},
                                    {"POST", "/rest-api/collections"},  {"POST", "/rest-api/records"},
                                    {"PATCH", "/rest-api/settings"},    {"PATCH", "/rest-api/profile"},
                                    {"PATCH", "/rest-api/accounts/" + account},
                                    {"PATCH", "/rest-api/schedules/" + schedule}};
  // Mixes valid JSON of the wrong type with text that does not parse. The last entry is two
  // objects in a row: a parser that stopped after the first would wrongly accept it.
  const char* bodies[] = {"", "null", "[]", "[{}]", "\"text\"", "42", "{bad", "{} {}"};
  for (const auto& t : targets) {
    for (const char* body : bodies) {
      // Eight targets times eight bodies make 64 requests, and each must end in the same error
      // code, so a new write endpoint belongs in the target list.
      Response r = h.call(t[0], t[1], body);
      EXPECT_EQ(r.status, 400) << t[0] << " " << t[1] << " with " << body;
      EXPECT_EQ(textOf(parsed(r), "error"), "validation_error");
    }
  }
}

TEST(Agents, ArchivedOnlyWhenAskedStatusAndSearch) {
  Harness h;
  // Returns the agents' names in the order the service lists them. The results are compared as
  // vectors, so order matters as well as membership.
  auto names = [&](const std::string& query) {
    std::vector<std::string> out;
    json::Value page = h.ok("GET", "/rest-api/agents" + query);
    for (const json::Value& a : page.find("data")->asArray()) {
      out.push_back(textOf(a, "name"));
    }
    return out;
  };
  using V = std::vector<std::string>;
  // Leaving archived out gives the same list as archived=false; archived agents appear only with
  // archived=true, and then without the others.
  EXPECT_EQ(names(""), (V{"Barista Bot", "Wholesale Assistant"}));
  EXPECT_EQ(names("?archived=false"), (V{"Barista Bot", "Wholesale Assistant"}));
  EXPECT_EQ(names("?archived=true"), (V{"Holiday Promo 2023"}));
  EXPECT_EQ(names("?status=draft"), (V{"Wholesale Assistant"}));
  // Filters combine with a logical and: the one archived agent is not a draft, so nothing is left.
  EXPECT_EQ(names("?archived=true&status=draft"), V{});
  EXPECT_EQ(names("?q=BARISTA"), (V{"Barista Bot"}));
  // The word bulk is not part of the agent's name, so the search has to cover more text than the
  // name.
  EXPECT_EQ(names("?q=bulk"), (V{"Wholesale Assistant"}));
  EXPECT_EQ(h.call("GET", "/rest-api/agents?archived=yes").status, 400);

  // Copies the first agent out, because the envelope is a temporary that is gone at the end of
  // this statement. A reference into it would dangle.
  json::Value barista = h.ok("GET", "/rest-api/agents?q=barista").find("data")->asArray()[0];
  std::vector<std::string> functions;
  for (const json::Value& f : barista.find("company_agent_functions")->asArray()) functions.push_back(textOf(f, "name"));
  EXPECT_EQ(functions, (V{"check_order_status", "book_tasting", "handover_to_staff"}));
}

// Each filter narrows the five seeded functions, and a search without a match gives an empty list
// with a success status rather than an error.
TEST(AgentFunctions, StatusAndSearch) {
  Harness h;
  EXPECT_EQ(dataSize(h.ok("GET", "/rest-api/agent-functions")), 5u);
  EXPECT_EQ(dataSize(h.ok("GET", "/rest-api/agent-functions?status=draft")), 1u);
  EXPECT_EQ(dataSize(h.ok("GET", "/rest-api/agent-functions?q=tasting")), 1u);
  EXPECT_EQ(dataSize(h.ok("GET", "/rest-api/agent-functions?q=zzz")), 0u);
}

// The seeded schedules split into two active, one paused and one draft, four in total. A known
// status without rows, such as completed, succeeds with zero hits, while an unknown one or a
// different letter case is refused.
TEST(Schedules, StatusFilter) {
  Harness h;
  struct Case {
    std::string status;
    int code;
    size_t hits;
  } cases[] = {{"", 200, 4}, {"active", 200, 2}, {"paused", 200, 1}, {"draft", 200, 1},
               {"completed", 200, 0}, {"Active", 400, 0}, {"bogus", 400, 0}};
  for (const Case& c : cases) {
    Response r = h.call("GET", "/rest-api/schedules?status=" + c.status);
    EXPECT_EQ(r.status, c.code) << c.status;
    if (c.code == 200) {
      EXPECT_EQ(dataSize(parsed(r)), c.hits) << c.status;
    }
  }
}

TEST(Schedules, CreateUpdateDeleteAreSeenByLaterReads) {
  Harness h;
  std::string priya = h.idOf("chats", "name", "Priya Raman");
  // The body sends neither schedule_type nor interval nor status; the checks below show what the
  // service fills in for them.
  json::Value created = h.ok("POST", "/rest-api/schedules",
                             R"({"content":"Fresh croissants at 8","chats":[")" + priya +
                                 R"("],"frequency":"weekly","by_day":["TU","FR"],"timezone":"Asia/Singapore",
                                   "starts_at":"2025-05-16T08:00"})");
  // This reference points into created, which must stay alive and unchanged while it is used.
  const json::Value& s = *created.find("data");
  std::string id = textOf(s, "id");
  // The type follows from the presence of frequency. Without it a schedule counts as one_time.
  EXPECT_EQ(textOf(s, "schedule_type"), "recurring");
  EXPECT_EQ(textOf(s, "status"), "active");
  // The rule text is built from the separate members: weekly, the default interval of 1 and the
  // two days in the order sent.
  EXPECT_EQ(textOf(s, "rrule"), "FREQ=WEEKLY;INTERVAL=1;BYDAY=TU,FR");
  EXPECT_EQ(textOf(s, "starts_at"), "2025-05-16T00:00:00Z");  // 08:00 in Singapore
  EXPECT_EQ(textOf(s, "date_created"), "2025-05-14T10:00:00Z");
  EXPECT_EQ(textOf(s.find("chats")->asArray()[0], "name"), "Priya Raman");

  EXPECT_EQ(textOf(*h.ok("GET", "/rest-api/schedules/" + id).find("data"), "content"), "Fresh croissants at 8");
  // Only status and interval are sent. The rule is built again from the stored frequency and days,
  // so just its interval changes, from 1 to 2.
  json::Value updated = h.ok("PATCH", "/rest-api/schedules/" + id, R"({"status":"paused","interval":2})");
  EXPECT_EQ(textOf(*updated.find("data"), "status"), "paused");
  EXPECT_EQ(textOf(*updated.find("data"), "rrule"), "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,FR");
  // The seed holds one paused schedule and this one makes two, so the filter reads the updated
  // state.
  EXPECT_EQ(dataSize(h.ok("GET", "/rest-api/schedules?status=paused")), 2u);

  // Switching the type drops the recurrence: frequency becomes null although the body does not
  // mention it. The time carries its own offset, so 09:00 at +08:00 is stored as 01:00 UTC.
  json::Value once = h.ok("PATCH", "/rest-api/schedules/" + id,
                          R"({"schedule_type":"one_time","send_at":"2025-06-01T09:00:00+08:00"})");
  EXPECT_EQ(textOf(*once.find("data"), "send_at"), "2025-06-01T01:00:00Z");
  EXPECT_TRUE(once.find("data")->find("frequency")->isNull());

  EXPECT_EQ(h.ok("DELETE", "/rest-api/schedules/" + id).find("data")->find("deleted")->asBool(), true);
  EXPECT_EQ(h.call("GET", "/rest-api/schedules/" + id).status, 404);
  // Back to the four seeded schedules, so the delete took out the new one and nothing else.
  EXPECT_EQ(dataSize(h.ok("GET", "/rest-api/schedules")), 4u);
}

TEST(Schedules, RefusesBadMembers) {
  Harness h;
  std::string priya = h.idOf("chats", "name", "Priya Raman");
  // A ready-made chats member, spliced into the bodies below so that they fail on the fault under
  // test and not on missing recipients.
  std::string chats = R"("chats":[")" + priya + R"("])";
  struct Case {
    std::string body, message;
  } cases[] = {
      {R"({"frequency":"weekly",)" + chats + "}", "content is required"},
      {R"({"content":"x","frequency":"weekly"})", "chats or chat_bundles must name at least one recipient"},
      {R"({"content":"x","chats":["nope"],"frequency":"weekly"})", "chats: unknown chat: nope"},
      {R"({"content":"x",)" + chats + "}", "send_at or send_ats is required for a one_time schedule"},
      {R"({"content":"x","frequency":"hourly",)" + chats + "}", "frequency must be one of daily, weekly, monthly, yearly"},
      {R"({"content":"x","frequency":"weekly","by_day":["XX"],)" + chats + "}",
       "by_day must hold day codes MO, TU, WE, TH, FR, SA, SU"},
      {R"({"content":"x","send_at":"tomorrow",)" + chats + "}",
       "send_at must be a date and time YYYY-MM-DDTHH:MM, optionally with seconds and an offset"},
      {R"({"content":"x","frequency":"daily","timezone":"Mars/Base",)" + chats + "}",
       "timezone is not a known time zone: Mars/Base"},
      {R"({"content":"x","status":"running","frequency":"daily",)" + chats + "}",
       "status must be one of draft, active, paused, completed, cancelled"},
      {R"({"content":"x","rrule":"FREQ=DAILY",)" + chats + "}", "unknown or read-only field: rrule"},
      {R"({"content":"x","frequency":"daily","interval":0,)" + chats + "}", "interval must be an integer from 1 to 365"},
  };
  // Messages are compared in full, so the order of the checks matters. The rrule body also lacks a
  // frequency and a send time, yet the reply names the field: unknown members are refused before
  // the schedule's timing is checked. A body without a frequency is treated as one_time, hence the
  // demand for send_at.
  for (const Case& c : cases) {
    Response r = h.call("POST", "/rest-api/schedules", c.body);
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_EQ(textOf(parsed(r), "message"), c.message) << c.body;
  }
  // Still the four seeded schedules: a refused body must leave nothing behind.
  EXPECT_EQ(dataSize(h.ok("GET", "/rest-api/schedules")), 4u);
}

TEST(ScheduledMessages, DeleteOnlyPending) {
  Harness h;
  json::Value today = h.ok("GET", "/rest-api/scheduled-messages");
  std::string sent, pending;
  // Picks one id for each status, keeping the last match. The seed must hold at least one sent and
  // one pending message, or the ids stay empty and the requests below lose their meaning.
  for (const json::Value& m : today.find("data")->asArray()) {
    if (textOf(m, "status") == "sent") sent = textOf(m, "id");
    if (textOf(m, "status") == "pending") pending = textOf(m, "id");
  }
  Response refused = h.call("DELETE", "/rest-api/scheduled-messages/" + sent);
  // The message exists but its status forbids the delete, so the answer is a conflict and not a
  // 404.
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(textOf(parsed(refused), "error"), "conflict");
  EXPECT_EQ(h.ok("DELETE", "/rest-api/scheduled-messages/" + pending).find("data")->find("id")->asString(), pending);
  // Three seeded messages less the pending one; the refused delete removed nothing.
  EXPECT_EQ(dataSize(h.ok("GET", "/rest-api/scheduled-messages")), 2u);
  EXPECT_EQ(h.call("DELETE", "/rest-api/scheduled-messages/" + pending).status, 404);
}

TEST(DeletingASchedule, DropsItsPendingDeliveries) {
  Harness h;
  // Selects by type, so the seed needs a one_time schedule whose deliveries fall on the day
  // queried below.
  std::string tasting = h.idOf("schedules", "schedule_type", "one_time");
  EXPECT_EQ(dataSize(h.ok("GET", "/rest-api/scheduled-messages?date=2025-05-15")), 3u);
  h.ok("DELETE", "/rest-api/schedules/" + tasting);
  // The count falls from three to zero, so the deliveries of that day belonged to this schedule
  // and went with it.
  EXPECT_EQ(dataSize(h.ok("GET", "/rest-api/scheduled-messages?date=2025-05-15")), 0u);
}

TEST(Accounts, PatchMergesTheOnlineSchedule) {
  Harness h;
  std::string id = h.idOf("accounts", "name", "Harbourline Support");
  json::Value r = h.ok("PATCH", "/rest-api/accounts/" + id,
                       R"({"schedule_enabled":true,"schedule_days":["saturday","sunday"],"schedule_on_time":"10:00",
                           "schedule_off_time":"16:00","schedule_variance":5,"schedule_timezone":"+08:00"})");
  const json::Value& a = *r.find("data");
  EXPECT_EQ(textOf(a, "phone_number"), "+6555500102");  // untouched members stay
  EXPECT_EQ(textOf(a, "schedule_on_time"), "10:00");
  // Reads the account again through the list, which proves that the change was stored and not
  // merely echoed in the reply.
  json::Value listed = h.ok("GET", "/rest-api/accounts");
  // Points into listed, so that envelope has to outlive the two checks that follow.
  const json::Value* again = findById(listed.find("data")->asArray(), id);
  EXPECT_EQ(json::toCompact(*again->find("schedule_days")).value(), R"(["saturday","sunday"])");
  EXPECT_TRUE(isTrue(*again, "schedule_enabled"));

  // One fault per body: a member that cannot be changed here, an unknown day, an hour past 23, a
  // fraction where a whole number is needed and text in place of a boolean.
  const char* refused[] = {R"({"name":"Renamed"})", R"({"schedule_days":["funday"]})", R"({"schedule_on_time":"25:00"})",
                           R"({"schedule_variance":1.5})", R"({"schedule_enabled":"yes"})"};
  for (const char* body : refused) EXPECT_EQ(h.call("PATCH", "/rest-api/accounts/" + id, body).status, 400) << body;
  // An explicit null clears a member, whereas leaving it out keeps the stored value.
  h.ok("PATCH", "/rest-api/accounts/" + id, R"({"schedule_on_time":null})");
  EXPECT_TRUE(findById(h.ok("GET", "/rest-api/accounts").find("data")->asArray(), id)->find("schedule_on_time")->isNull());
}

TEST(Settings, PatchMerges) {
  Harness h;
  json::Value r = h.ok("PATCH", "/rest-api/settings", R"({"activate_mode":"AUTO","refresh_command":"#refresh"})");
  EXPECT_EQ(textOf(*r.find("data"), "activate_mode"), "AUTO");
  json::Value now = h.ok("GET", "/rest-api/settings");
  EXPECT_EQ(textOf(*now.find("data"), "refresh_command"), "#refresh");
  // This command was not in the patch, so it must keep its seeded value.
  EXPECT_EQ(textOf(*now.find("data"), "start_command"), "#start");
  // The mode is case sensitive: AUTO was accepted above, auto is not. The next line shows that a
  // member outside the accepted set is refused rather than ignored.
  EXPECT_EQ(h.call("PATCH", "/rest-api/settings", R"({"activate_mode":"auto"})").status, 400);
  EXPECT_EQ(h.call("PATCH", "/rest-api/settings", R"({"api_token":"x"})").status, 400);
}

TEST(Profile, PatchMergesTheCompanyToo) {
  Harness h;
  // The nested company is merged member by member as well. Replacing the object whole would lose
  // the company name checked below.
  h.ok("PATCH", "/rest-api/profile", R"({"first_name":"Mei","companies":{"website":"https://example.com"}})");
  json::Value p = *h.ok("GET", "/rest-api/profile").find("data");
  EXPECT_EQ(textOf(p, "first_name"), "Mei");
  EXPECT_EQ(textOf(p, "last_name"), "Tan");
  EXPECT_EQ(textOf(*p.find("companies"), "website"), "https://example.com");
  EXPECT_EQ(textOf(*p.find("companies"), "name"), "Harbourline Coffee Roasters");
  // The company must be an object with known members, so an array and an unknown nested member
  // fail, as do an unknown top-level member and a malformed address.
  const char* refused[] = {R"({"password":"hunter2"})", R"({"companies":[]})", R"({"email":"not-an-address"})",
                           R"({"companies":{"vat":"x"}})"};
  for (const char* body : refused) EXPECT_EQ(h.call("PATCH", "/rest-api/profile", body).status, 400) << body;
  EXPECT_EQ(textOf(*h.ok("GET", "/rest-api/profile").find("data"), "first_name"), "Mei");
}

TEST(Collections, CreateWithSchemaThenRecordsFollowIt) {
  Harness h;
  json::Value col = *h.ok("POST", "/rest-api/collections",
                          R"({"name":"Espresso Machines","description":"Service log",
                              "schema":{"type":"object","properties":{"model":{"type":"string"},"bar":{"type":"number"},
                              "ok":{"type":"boolean"}},"required":["model"]}})")
                         .find("data");
  std::string id = textOf(col, "id");
  EXPECT_EQ(textOf(col, "status"), "active");
  EXPECT_EQ(textOf(col, "date_created"), "2025-05-14T10:00:00Z");
  // The request sends no sortable_fields, so they come from the schema: the string and number
  // properties are taken, the boolean is left out, and the names come back in alphabetical order
  // instead of the order sent.
  EXPECT_EQ(json::toCompact(*col.find("sortable_fields")).value(), R"(["bar","model"])");
  EXPECT_EQ(textOf(*h.ok("GET", "/rest-api/collections/" + id).find("data"), "name"), "Espresso Machines");
  EXPECT_EQ(dataSize(h.ok("GET", "/rest-api/collections")), 4u);

  // The record meets the schema: the required model is a string, and the whole number 9 is good
  // enough for a property of type number.
  json::Value rec = *h.ok("POST", "/rest-api/records",
                          R"({"collection":")" + id + R"(","name":"linea-mini","data":{"model":"Linea Mini","bar":9}})")
                         .find("data");
  EXPECT_EQ(textOf(rec, "collection_id"), id);
  EXPECT_TRUE(rec.find("title")->isNull());
  EXPECT_EQ(textOf(*h.ok("GET", "/rest-api/records/" + textOf(rec, "id")).find("data"), "name"), "linea-mini");
  EXPECT_EQ(dataSize(h.ok("GET", "/rest-api/collections/" + id + "/records")), 1u);
  EXPECT_EQ(dataSize(h.ok("GET", "/rest-api/records?collection=" + id)), 1u);
  // Seven seeded records plus the new one, while the two filtered reads above see only the new
  // one.
  EXPECT_EQ(dataSize(h.ok("GET", "/rest-api/records")), 8u);

  struct Case {
    std::string body, message;
  } refused[] = {
      {R"({"name":"x","data":{"bar":9}})", "data.model is required by the collection's schema"},
      {R"({"name":"x","data":{"model":7}})", "data.model must be of type string"},
      {R"({"name":"x","data":[1]})", "data must be a JSON object"},
      {R"({"data":{"model":"m"}})", "name is required"},
      {R"({"name":"  ","data":{"model":"m"}})", "name is required"},
  };
  for (const Case& c : refused) {
    // Puts the collection id in front of each case by dropping its opening brace: {"name":"x"}
    // turns into {"collection":"<id>","name":"x"}. The cases must therefore start with a brace and
    // hold at least one member.
    std::string body = R"({"collection":")" + id + "\"," + c.body.substr(1);
    Response r = h.call("POST", "/rest-api/records", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(textOf(parsed(r), "message"), c.message);
  }
  // The seeded collection's schema does not admit extra properties, so the reply names grade,
  // which the schema does not list.
  std::string beans = h.idOf("collections", "name", "Bean Inventory");
  Response closed = h.call("POST", "/rest-api/records",
                           R"({"collection":")" + beans + R"(","name":"x","data":{"origin":"Kenya","stock_kg":1,"grade":"AA"}})");
  EXPECT_EQ(textOf(parsed(closed), "message"), "data.grade is not a property of the collection's schema");
}

TEST(Collections, RefusedBodies) {
  Harness h;
  // Besides the name, the schema has rules of its own: it must be an object, describe type object
  // and use supported property types. A sortable field must also exist, and here no schema defines
  // it.
  const char* bodies[] = {R"({})", R"({"name":""})", R"({"name":"x","schema":[1]})",
                          R"({"name":"x","schema":{"type":"array"}})", R"({"name":"x","schema":{"properties":{"a":{"type":"date"}}}})",
                          R"({"name":"x","sortable_fields":["a"]})", R"({"name":5})"};
  for (const char* body : bodies) EXPECT_EQ(h.call("POST", "/rest-api/collections", body).status, 400) << body;
  // A null schema is accepted, unlike the array above, and is stored as an empty object, so
  // readers can treat schema as an object.
  EXPECT_EQ(h.ok("POST", "/rest-api/collections", R"({"name":"x","schema":null})").find("data")->find("schema")->asObject().size(), 0u);
}

TEST(Concurrency, ParallelWritesAreAllKept) {
  Harness h;
  constexpr int kThreads = 4, kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The counter t is captured by value because the loop changes it while threads run. The
    // harness is shared by reference and must outlive the threads, which the joins below ensure.
    threads.emplace_back([&h, t] {
      for (int i = 0; i < kEach; ++i) {
        std::string name = "c" + std::to_string(t) + "-" + std::to_string(i);
        // Replies are not checked inside the threads; a lost write shows up in the final count.
        // The read that follows mixes page requests with the writes of the other threads.
        h.call("POST", "/rest-api/collections", R"({"name":")" + name + R"("})");
        h.call("GET", "/rest-api/collections?pagesize=5");
      }
    });
  }
  // The snapshot may be taken only after every thread has finished, otherwise the count could miss
  // late writes.
  for (std::thread& t : threads) t.join();
  json::Value state = h.service.snapshot();
  const json::Array& cols = listOf(state, "collections");
  // Three seeded collections plus 4 times 25 new ones make 103.
  EXPECT_EQ(cols.size(), 3u + kThreads * kEach);
  std::set<std::string> ids;
  for (const json::Value& c : cols) ids.insert(textOf(c, "id"));
  // The set drops duplicates, so equal sizes mean that no two parallel creates were given the same
  // id.
  EXPECT_EQ(ids.size(), cols.size());
}

TEST(ParseTarget, SegmentsAndQueryAreDecodedSeparately) {
  Request r;
  // Splitting comes before decoding: %2F turns into a slash inside the third segment instead of
  // starting a fourth, and %26 turns into an ampersand inside q instead of ending it. In the query
  // a plus sign means a space.
  parseTarget("/rest-api/records/a%2Fb%20c?q=caf%C3%A9+%26+co&pagesize=20&flag", r);
  EXPECT_EQ(r.segments, (std::vector<std::string>{"rest-api", "records", "a/b c"}));
  ASSERT_NE(r.param("q"), nullptr);
  EXPECT_EQ(*r.param("q"), "café & co");
  EXPECT_EQ(*r.param("pagesize"), "20");
  EXPECT_EQ(*r.param("flag"), "");
  // An absent parameter gives a null pointer, while a name without an equals sign is present with
  // an empty value. Callers can tell the two apart.
  EXPECT_EQ(r.param("missing"), nullptr);
}

}  // namespace
}  // namespace parlora::sandbox::testing
