// A list in a response is decoded element by element: an array of a
// million values of the wrong type fails at the first one, without first
// making a million empty records (a few hundred bytes each) to read into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/records.hpp"
#include "support/json.hpp"

namespace parlora::client {

// An element type that counts how many of it were made.
struct Probe {
  static inline int made = 0;
  Probe() { ++made; }
};

template <>
struct Codec<Probe> {
  static bool read(const json::Value& v, Probe&, detail::DecodeError& err) {
    return v.isObject() || err.mismatch(v, "Probe");
  }
  static void write(json::Writer& w, const Probe&) { w.null(); }
  static bool empty(const Probe&) { return false; }
  static std::string name() { return "Probe"; }
};

namespace {

std::string arrayOf(const std::string& first, const std::string& rest, int count) {
  std::string s = "[" + first;
  for (int i = 1; i < count; ++i) s += "," + rest;
  return s + "]";
}

TEST(ListDecoding, AWrongElementStopsTheListAtOnce) {
  struct Case {
    const char* name;
    std::string json;
    int made;  // elements made before the failure
  };
  const Case cases[] = {
      {"the first element is wrong", arrayOf("1", "{}", 100000), 1},
      {"the third element is wrong", "[{},{}," + arrayOf("1", "{}", 100000).substr(1), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = json::parse(c.json);
    ASSERT_TRUE(value);
    Probe::made = 0;
    std::vector<Probe> out(2);
    const int before = Probe::made;
    Status s = decode(*value, out);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text(), "cannot unmarshal number 1 into value of type Probe");
    EXPECT_EQ(Probe::made - before, c.made);
    EXPECT_EQ(out.size(), 2u);  // a failed read leaves the list as it was
  }
}

TEST(ListDecoding, RecordsKeepTheirOrder) {
  auto value = json::parse(R"([{"id":"a"},{"id":"b"},null,{"id":"d"}])");
  ASSERT_TRUE(value);
  std::vector<Account> accounts(7);
  ASSERT_TRUE(decode(*value, accounts));
  ASSERT_EQ(accounts.size(), 4u);
  EXPECT_EQ(accounts[0].ID, "a");
  EXPECT_EQ(accounts[1].ID, "b");
  EXPECT_EQ(accounts[2].ID, "");
  EXPECT_EQ(accounts[3].ID, "d");
}

}  // namespace
}  // namespace parlora::client
