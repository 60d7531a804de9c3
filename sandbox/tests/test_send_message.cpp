// POST /rest-api/messages: now, on dates, recurring; recipients, senders,
// attachments and agents.
#include <gtest/gtest.h>

#include "harness.hpp"
#include "objects.hpp"
#include "support/encoding.hpp"

namespace parlora::sandbox::testing {
namespace {

// Posts message requests through a Harness and checks both the answer and what can be read back
// afterwards from chats, schedules and scheduled messages. Requests that should succeed go through
// send(), which unwraps the data member; refusals go through h.call and are checked from tables of
// bodies and expected messages. Each test builds its own Harness, and later requests in a test
// build on earlier ones. The expected times rest on a harness clock standing at
// 2025-05-14T10:00:00Z, a Wednesday.
const std::string kPng = encoding::base64("\x89PNG\r\n\x1a\n tiny");

// For requests that must succeed: find gives a null pointer for a missing key, so an answer
// without data must not come through here. The result is a copy, and references taken from it,
// such as the deliveries arrays, are good only while the caller's variable lives.
json::Value send(Harness& h, const std::string& body) { return *h.ok("POST", "/rest-api/messages", body).find("data"); }

TEST(SendNow, ToANewPhoneOpensAChat) {
  Harness h;
  // The number is written with spaces on purpose; the delivery below shows it as +6555590001.
  json::Value r = send(h, R"({"recipient":"+65 5559 0001","content":"Your beans are ready for pickup"})");
  EXPECT_EQ(textOf(r, "mode"), "now");
  const json::Array& deliveries = r.find("deliveries")->asArray();
  ASSERT_EQ(deliveries.size(), 1u);
  const json::Value& d = deliveries[0];
  EXPECT_EQ(textOf(d, "account_phone"), "+6555500101");  // the first connected account
  EXPECT_EQ(textOf(d, "recipient_phone"), "+6555590001");
  EXPECT_EQ(textOf(d, "timestamp"), "2025-05-14T10:00:00Z");
  // With no agent started the key is missing altogether, rather than present with a null value.
  EXPECT_EQ(d.find("agent_id"), nullptr);

  std::string chat = textOf(d, "chat_id");
  json::Value messages = h.ok("GET", "/rest-api/chats/" + chat + "/messages");
  ASSERT_EQ(messages.find("data")->asArray().size(), 1u);
  EXPECT_EQ(textOf(messages.find("data")->asArray()[0], "body"), "Your beans are ready for pickup");
  // The delivery's id is the id of the message in the chat, so a caller can find it in the
  // history.
  EXPECT_EQ(textOf(messages.find("data")->asArray()[0], "id"), textOf(d, "id"));
  // A page of one shows that the chat just written to is listed first.
  EXPECT_EQ(textOf(h.ok("GET", "/rest-api/chats?pagesize=1").find("data")->asArray()[0], "id"), chat);

  // The same number again goes to the same chat.
  json::Value again = send(h, R"({"recipient":"6555590001","content":"See you soon"})");
  // The number has no plus sign this time, so chats are matched on the normalised number and not
  // on the text sent.
  EXPECT_EQ(textOf(again.find("deliveries")->asArray()[0], "chat_id"), chat);
}

TEST(SendNow, ChatsAndBundlesPickTheirAccounts) {
  Harness h;
  std::string marcus = h.idOf("chats", "name", "Marcus Lee");
  json::Value toChat = send(h, R"({"recipient":")" + marcus + R"(","content":"Delivered?"})");
  // With no sender given, an existing chat decides the account: this one belongs to +6555500102,
  // not to the first connected account that a new phone number gets.
  EXPECT_EQ(textOf(toChat.find("deliveries")->asArray()[0], "account_phone"), "+6555500102");

  std::string vip = h.idOf("chat_bundles", "name", "VIP regulars");
  json::Value toBundle = send(h, R"({"recipient":")" + vip + R"(","content":"New beans!"})");
  // The bundle fans out to one delivery for each of its three chats.
  EXPECT_EQ(toBundle.find("deliveries")->asArray().size(), 3u);

  // A sender narrows a bundle to the chats of that account. Here one of the three is left, and the
  // others are passed over without an error.
  json::Value fromSupport = send(h, R"({"recipient":")" + vip + R"(","content":"Hi","sender":"+65 5550 0102"})");
  ASSERT_EQ(fromSupport.find("deliveries")->asArray().size(), 1u);
  EXPECT_EQ(textOf(fromSupport.find("deliveries")->asArray()[0], "chat_id"), marcus);

  // For a single chat the same mismatch is an error, as there would be nothing left to deliver.
  Response otherAccount = h.call("POST", "/rest-api/messages",
                                 R"({"recipient":")" + marcus + R"(","content":"x","sender":"+6555500101"})");
  EXPECT_EQ(textOf(parsed(otherAccount), "message"), "the recipient chat belongs to another account");
}

TEST(SendNow, AttachmentsBecomeImageMessages) {
  Harness h;
  json::Value r = send(h, R"({"recipient":"+6555510001","content":"Latte art of the day","attachments":[
      {"data":")" + kPng + R"(","filename":"latte.png","mimetype":"image/png"},
      {"data":")" + kPng + R"(","filename":"second.png","mimetype":"image/png"}]})");
  std::string chat = textOf(r.find("deliveries")->asArray()[0], "chat_id");
  json::Value page = h.ok("GET", "/rest-api/chats/" + chat + "/messages");
  const json::Array& msgs = page.find("data")->asArray();
  size_t images = 0, captions = 0;
  for (const json::Value& m : msgs) {
    // The history may hold messages from before this send, so only images stamped with the harness
    // time are counted.
    if (textOf(m, "message_type") == "image" && textOf(m, "timestamp") == "2025-05-14T10:00:00Z") {
      ++images;
      if (textOf(m, "body") == "Latte art of the day") ++captions;
    }
  }
  EXPECT_EQ(images, 2u);
  // Two attachments make two messages, but the content goes with just one of them and is not
  // repeated.
  EXPECT_EQ(captions, 1u);
  // Attachments alone are enough.
  send(h, R"({"recipient":"+6555510001","attachments":[{"data":")" + kPng +
              R"(","filename":"a.webp","mimetype":"image/webp"}]})");
}

TEST(SendNow, StartAgentAssignsOne) {
  Harness h;
  std::string barista = h.idOf("agents", "name", "Barista Bot");
  std::string wholesale = h.idOf("agents", "name", "Wholesale Assistant");
  std::string archived = h.idOf("agents", "name", "Holiday Promo 2023");
  // Neither agent_id nor agent_status is given, so both come from defaults.
  json::Value byDefault = send(h, R"({"recipient":"+6555510002","content":"Hi","start_agent":true})");
  const json::Value& d = byDefault.find("deliveries")->asArray()[0];
  EXPECT_EQ(textOf(d, "agent_id"), barista);
  EXPECT_EQ(textOf(d, "agent_status"), "DRAFT");  // the company's activate_mode
  // The same recipient already has an agent from the request above; the explicit id and status
  // take the place of both the earlier choice and the defaults.
  json::Value chosen = send(h, R"({"recipient":"+6555510002","content":"Hi","start_agent":true,"agent_id":")" +
                                   wholesale + R"(","agent_status":"AUTO"})");
  EXPECT_EQ(textOf(chosen.find("deliveries")->asArray()[0], "agent_id"), wholesale);
  EXPECT_EQ(textOf(chosen.find("deliveries")->asArray()[0], "agent_status"), "AUTO");

  // extra is a piece of JSON spliced in after content, so it holds members without outer braces.
  // An archived agent is a bad request (400) while an unknown id is not found (404), and the agent
  // fields are refused unless start_agent is there too.
  struct Case {
    std::string extra;
    int status;
    std::string message;
  } refused[] = {
      {R"("start_agent":true,"agent_id":")" + archived + "\"", 400, "agent " + archived + " is archived"},
      {R"("start_agent":true,"agent_id":"00000000-0000-4000-8000-000000000000")", 404, "Agent not found"},
      {R"("start_agent":true,"agent_status":"MAYBE")", 400, "agent_status must be AUTO or DRAFT"},
      {R"("start_agent":true,"date":"2025-05-15")", 400, "start_agent applies only to messages sent now"},
      {R"("agent_id":")" + barista + "\"", 400, "agent_id and agent_status need start_agent"},
      {R"("start_agent":"yes")", 400, "start_agent must be true or false"},
  };
  for (const Case& c : refused) {
    // With the last case the body becomes
    // {"recipient":"+6555510002","content":"Hi","start_agent":"yes"}: text does not pass for a
    // boolean.
    Response r = h.call("POST", "/rest-api/messages", R"({"recipient":"+6555510002","content":"Hi",)" + c.extra + "}");
    EXPECT_EQ(r.status, c.status) << c.extra;
    EXPECT_EQ(textOf(parsed(r), "message"), c.message) << c.extra;
  }
}

TEST(SendOnDates, CreatesScheduledDeliveries) {
  Harness h;
  json::Value r = send(h, R"({"recipient":"+6555510001","content":"Cupping tomorrow","date":"2025-05-15",
                              "time":"10:30","timezone":"Asia/Singapore"})");
  EXPECT_EQ(textOf(r, "mode"), "scheduled");
  const json::Array& list = r.find("scheduled_messages")->asArray();
  ASSERT_EQ(list.size(), 1u);
  // Singapore is eight hours ahead of UTC, so 10:30 there is stored as 02:30Z on the same day.
  EXPECT_EQ(textOf(list[0], "date_scheduled"), "2025-05-15T02:30:00Z");
  EXPECT_EQ(textOf(list[0], "status"), "pending");
  EXPECT_EQ(textOf(list[0], "recipient"), "+6555510001");
  // One of the four was created just above; the other three come from the harness's starting
  // state.
  EXPECT_EQ(h.ok("GET", "/rest-api/scheduled-messages?date=2025-05-15").find("data")->asArray().size(), 4u);

  std::string vip = h.idOf("chat_bundles", "name", "VIP regulars");
  json::Value many = send(h, R"({"recipient":")" + vip + R"(","content":"Sale","date":["2025-05-20","2025-05-27T18:00:00Z"]})");
  // Three chats times two dates give six scheduled messages.
  EXPECT_EQ(many.find("scheduled_messages")->asArray().size(), 6u);
  // A plain date with neither time nor timezone lands at 09:00 UTC, while the second entry carries
  // its own 18:00.
  EXPECT_EQ(textOf(many.find("scheduled_messages")->asArray()[0], "date_scheduled"), "2025-05-20T09:00:00Z");
  json::Value schedules = h.ok("GET", "/rest-api/schedules?pagesize=1");
  // Schedules are listed newest first, so a page of one holds the schedule made by the last
  // request.
  const json::Value& newest = schedules.find("data")->asArray()[0];
  EXPECT_EQ(textOf(newest, "schedule_type"), "one_time");
  // Both dates belong to one schedule; it is not split into one for each date.
  EXPECT_EQ(json::toCompact(*newest.find("send_ats")).value(), R"(["2025-05-20T09:00:00Z","2025-05-27T18:00:00Z"])");
  EXPECT_EQ(textOf(newest.find("chat_bundles")->asArray()[0], "id"), vip);

  // The past is judged to the minute: 09:59 today is refused because the clock stands at 10:00. A
  // list of dates must not be empty, and a time alone says nothing about the day, so it needs date
  // or repeat.
  struct Case {
    std::string extra, message;
  } refused[] = {
      {R"("date":"2025-05-13")", "date is in the past: 2025-05-13"},
      {R"("date":"2025-05-14","time":"09:59")", "date is in the past: 2025-05-14"},
      {R"("date":"next friday")", "date must be YYYY-MM-DD or a date and time YYYY-MM-DDTHH:MM: next friday"},
      {R"("date":[])", "date must be a date string or a non-empty array of them"},
      {R"("date":"2025-05-20","time":"9am")", "time must be HH:MM"},
      {R"("time":"09:00")", "time needs date or repeat"},
      {R"("date":"2025-05-20","timezone":"Nowhere/City")", "timezone is not a known time zone: Nowhere/City"},
  };
  for (const Case& c : refused) {
    Response bad = h.call("POST", "/rest-api/messages", R"({"recipient":"+6555510001","content":"x",)" + c.extra + "}");
    EXPECT_EQ(bad.status, 400) << c.extra;
    EXPECT_EQ(textOf(parsed(bad), "message"), c.message) << c.extra;
  }
}

TEST(SendRecurring, StringOrObjectRepeat) {
  Harness h;
  // The capital in Weekly is deliberate: the frequency is matched without regard to case and
  // stored in lower case.
  json::Value weekly = send(h, R"({"recipient":"+6555510001","content":"Weekly beans","repeat":"Weekly","time":"08:00",
                                   "timezone":"Asia/Singapore"})");
  EXPECT_EQ(textOf(weekly, "mode"), "recurring");
  const json::Value& s = *weekly.find("schedule");
  EXPECT_EQ(textOf(s, "frequency"), "weekly");
  // 08:00 in Singapore has passed at 18:00 local, so the first run is tomorrow (a Thursday).
  EXPECT_EQ(textOf(s, "starts_at"), "2025-05-15T00:00:00Z");
  // No weekday was sent, so BYDAY is taken from the first run, 2025-05-15, a Thursday.
  EXPECT_EQ(textOf(s, "rrule"), "FREQ=WEEKLY;INTERVAL=1;BYDAY=TH");
  // Reads the schedule back by its id, which shows that it was stored and not just described in
  // the answer.
  EXPECT_EQ(h.ok("GET", "/rest-api/schedules/" + textOf(s, "id")).find("data")->find("content")->asString(), "Weekly beans");

  json::Value monthly = send(h, R"({"recipient":"+6555510001","content":"Invoice","date":"2025-06-01",
                                    "repeat":{"frequency":"monthly","interval":1,"by_month_day":[1],"count":6}})");
  EXPECT_EQ(textOf(*monthly.find("schedule"), "rrule"), "FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=1;COUNT=6");
  // Here date sets the first run, and without a time it again falls at 09:00 UTC.
  EXPECT_EQ(textOf(*monthly.find("schedule"), "starts_at"), "2025-06-01T09:00:00Z");

  // repeat is the raw JSON value, so a string case carries its own quotes. The object form is
  // checked as strictly as the body: frequency must be given, unknown keys are refused, and count
  // starts at 1.
  struct Case {
    std::string repeat, message;
  } refused[] = {
      {R"("fortnightly")", "repeat must be one of daily, weekly, monthly, yearly, or a schedule object"},
      {R"({"interval":2})", "repeat.frequency is required"},
      {R"({"frequency":"weekly","every":2})", "unknown or read-only field: every"},
      {R"([1])", "repeat must be a frequency or an object"},
      {R"({"frequency":"daily","count":0})", "count must be an integer from 1 to 1000"},
  };
  for (const Case& c : refused) {
    Response r = h.call("POST", "/rest-api/messages", R"({"recipient":"+6555510001","content":"x","repeat":)" + c.repeat + "}");
    EXPECT_EQ(r.status, 400) << c.repeat;
    EXPECT_EQ(textOf(parsed(r), "message"), c.message) << c.repeat;
  }
}

TEST(SendMessage, RefusedRequests) {
  Harness h;
  // The number of an account that exists but is not connected. It gives 400, whereas a sender
  // number that no account has gives 404.
  std::string old = "+6555500199";
  // Text made only of spaces counts as missing, for recipient and content alike. A recipient
  // shaped like an id but matching nothing gives 404, while text of no known form gives 400.
  struct Case {
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {R"({"content":"hi"})", 400, "recipient is required"},
      {R"({"recipient":"  ","content":"hi"})", 400, "recipient is required"},
      {R"({"recipient":"+6555510001"})", 400, "content or attachments is required"},
      {R"({"recipient":"+6555510001","content":"   "})", 400, "content or attachments is required"},
      {R"({"recipient":"+6555510001","content":"hi","contnet":"x"})", 400, "unknown or read-only field: contnet"},
      {R"({"recipient":"somebody","content":"hi"})", 400, "recipient must be a phone number, a chat id or a chat bundle id"},
      {R"({"recipient":"123","content":"hi"})", 400, "recipient must be a phone number, a chat id or a chat bundle id"},
      {R"({"recipient":"6c3e4f9a-1b2c-4d5e-8f90-123456789abc","content":"hi"})", 404,
       "Recipient chat or chat bundle not found"},
      {R"({"recipient":"+6555510001","content":"hi","sender":"+6599999999"})", 404, "Sender account not found"},
      {R"({"recipient":"+6555510001","content":"hi","sender":")" + old + "\"}", 400, "not connected"},
      {R"({"recipient":"+6555510001","content":5})", 400, "content must be a string"},
  };
  for (const Case& c : cases) {
    Response r = h.call("POST", "/rest-api/messages", c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    std::string message = textOf(parsed(r), "message");
    // A substring test, because the case for the unconnected sender lists only a part of its
    // message.
    EXPECT_NE(message.find(c.message), std::string::npos) << c.body << " gave " << message;
  }
}

TEST(SendMessage, AttachmentsAreChecked) {
  Harness h;
  // The base64 check is strict: "abc" is not a multiple of four long, "ab=c" has padding in the
  // middle, "a b=" has a space, and "QQ===" has one padding sign too many. "QQ==" is valid, so the
  // cases that use it fail on another field. Messages name the attachment by its zero-based index.
  struct Case {
    std::string attachment, message;
  } cases[] = {
      {R"({"data":"abc","filename":"a.png","mimetype":"image/png"})", "attachments[0].data must be non-empty base64 text"},
      {R"({"data":"ab=c","filename":"a.png","mimetype":"image/png"})", "attachments[0].data must be non-empty base64 text"},
      {R"({"data":"a b=","filename":"a.png","mimetype":"image/png"})", "attachments[0].data must be non-empty base64 text"},
      {R"({"data":"","filename":"a.png","mimetype":"image/png"})", "attachments[0].data must be non-empty base64 text"},
      {R"({"data":"QQ===","filename":"a.png","mimetype":"image/png"})", "attachments[0].data must be non-empty base64 text"},
      {R"({"data":"QQ==","mimetype":"image/png"})", "attachments[0].filename is required"},
      {R"({"data":"QQ==","filename":"a.pdf","mimetype":"application/pdf"})",
       "attachments[0].mimetype must be one of image/jpeg, image/png, image/gif, image/webp"},
      {R"({"data":"QQ==","filename":"a.png"})",
       "attachments[0].mimetype must be one of image/jpeg, image/png, image/gif, image/webp"},
      {R"("QQ==")", "attachments[0] must be an object with data, filename and mimetype"},
  };
  for (const Case& c : cases) {
    Response r = h.call("POST", "/rest-api/messages", R"({"recipient":"+6555510001","attachments":[)" + c.attachment + "]}");
    EXPECT_EQ(r.status, 400) << c.attachment;
    EXPECT_EQ(textOf(parsed(r), "message"), c.message) << c.attachment;
  }
  // An object in place of the array is refused too, even though it is empty.
  EXPECT_EQ(h.call("POST", "/rest-api/messages", R"({"recipient":"+6555510001","attachments":{}})").status, 400);
}

}  // namespace
}  // namespace parlora::sandbox::testing
