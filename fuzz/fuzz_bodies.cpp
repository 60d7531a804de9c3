// Body readers: --body text and send-message flags (no files) give an object,
// null, or one fault; never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/bodies.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace parlora;
  // Fields separated by NUL: body, content, repeat, then dates.
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      fields.emplace_back();
    } else {
      fields.back() += static_cast<char>(data[i]);
    }
  }
  fields.resize(std::max<size_t>(fields.size(), 3));
  auto body = cli::readBody(fields[0], "");
  if (body && !body->isObject() && !body->isNull()) std::abort();
  if (!body && body.error().text().empty()) std::abort();

  cli::SendMessageFlags flags;
  flags.content = fields[1];
  flags.repeat = fields[2];
  flags.recipient = "+6555512345";
  flags.date.assign(fields.begin() + 3, fields.end());
  auto msg = cli::readSendMessageBody(flags);
  if (msg && !msg->isObject()) std::abort();
  auto schema = cli::readJSONObjectFlag(fields[0], "--schema");
  (void)schema;
  (void)cli::imageMIME(fields[1]);
  (void)cli::attachmentFilename(fields[1]);
  return 0;
}
