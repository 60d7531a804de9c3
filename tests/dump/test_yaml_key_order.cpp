/*
 * Checks the key order that naturalLess defines, first by sorting one mixed list, then by asking
 * about single pairs.
 */
#include "dump/yaml_key_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace parlora::dump::yaml {
namespace {

TEST(YAMLOrder, NaturalKeyOrder) {
  std::vector<std::string> keys = {"b",    "a10",    "a9",          "item10", "item9", "datecreated",
                                   "date_created", "a1_", "a1b", "page10", "page2", "A", "_x", "é", "a16",
                                   "a1005", "a0006", "a0005", "x01", "x1"};
  std::stable_sort(keys.begin(), keys.end(), naturalLess);
  // Digit runs compare by value, so "a1_" precedes "a0005" (1 < 5); "x1" and "x01" tie on value,
  // and the one without the leading zero goes first.
  const std::vector<std::string> want = {"_x",    "A",     "a1b",    "a1_",   "a0005", "a0006",
                                         "a9",    "a10",   "a16",    "a1005", "b",     "date_created",
                                         "datecreated", "item9", "item10", "page2", "page10", "x1", "x01", "é"};
  EXPECT_EQ(keys, want);
  EXPECT_TRUE(naturalLess("date_created", "datecreated"));
  EXPECT_FALSE(naturalLess("datecreated", "date_created"));
  // Right after a digit a letter precedes '_', the reverse of "date_created" before "datecreated".
  EXPECT_TRUE(naturalLess("a1b", "a1_"));
  // std::stable_sort needs a strict order, so equal keys must give false.
  EXPECT_FALSE(naturalLess("a", "a"));
  EXPECT_TRUE(naturalLess("n12345678901234567890123", "n12345678901234567890124"));  // beyond int64
}

}  // namespace
}  // namespace parlora::dump::yaml
