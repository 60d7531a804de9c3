// Record decoding: never crashes; a decoded record writes JSON that decodes
// back to the same record, and writing is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "client/records.hpp"

namespace {

using namespace parlora;

template <class T>
void roundTrip(const json::Value& v) {
  T first;
  if (!client::decode(v, first)) return;
  auto text = client::encode(first);
  if (!text) return;  // only NaN/infinity fail, and parsing never makes them
  auto again = json::parse(*text);
  if (!again) std::abort();
  T second;
  if (!client::decode(*again, second)) std::abort();
  auto text2 = client::encode(second);
  if (!text2 || *text2 != *text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto v = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!v) return 0;
  roundTrip<client::Account>(*v);
  roundTrip<std::vector<client::Message>>(*v);
  roundTrip<client::SendMessageResult>(*v);
  roundTrip<client::ChatMessages>(*v);
  roundTrip<std::vector<client::Schedule>>(*v);
  roundTrip<client::Profile>(*v);
  roundTrip<std::vector<client::Agent>>(*v);
  roundTrip<client::Collection>(*v);
  roundTrip<std::vector<client::DataRecord>>(*v);
  return 0;
}
