// The records table: free-form JSON objects as one CSV text (comma
// separated, each record ended by a line feed).
#pragma once

#include <string>
#include <vector>

#include "support/json.hpp"

namespace parlora::dump {

// A header of every key found in any row (even with a null value): the
// `preferred` names that occur, in their order, then the other keys in byte
// order; then one record per row, a missing key giving an empty field. With
// no keys at all the table is one empty record ("\n"). A row that is not an
// object has no keys.
std::string WriteCSV(const std::vector<json::Value>& rows, const std::vector<std::string>& preferred);

// The text of one cell: "" for null, true/false, whole numbers in int64
// range as integers, other numbers in their shortest form (1e+21, 0.0001),
// strings unchanged, arrays and objects as compact JSON.
std::string csvCell(const json::Value& v);

}  // namespace parlora::dump
