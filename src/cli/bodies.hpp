// Request bodies of the write commands: the free JSON object given with
// --body or --file, the --schema / --data objects, and the send-message body
// built from its per-field flags with base64 image attachments.
//
// Every reader returns its value or an Error whose text is the message that
// the front end prints after "error: " (no line break). None of them prints
// or ends the process.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/http.hpp"
#include "support/error.hpp"
#include "support/json.hpp"
#include "support/padded_buffer.hpp"

namespace parlora::cli {

// The most that is read of files for one body: of a --file, or of the
// --attachment files of one message together. It is the bound on a response
// body (client::Options::maxBody, which the handlers pass on, so that tests
// may lower both); a file larger than what is left fails before memory
// grows past the bound ("read --file: PATH: larger than 512 MiB").
inline constexpr size_t kMaxFileBytes = client::kMaxBodyBytes;

// The body of a write command from its --body and --file values: the trimmed
// --body text, or the whole (untrimmed) file when --file is not empty. Gives
// an object (members normalized) or null; any other JSON value is refused.
// No text but white space fails with "--body or --file is required", or,
// when --file named what held it, "--file PATH is empty" (or "holds only
// white space").
Result<json::Value> readBody(std::string_view body, std::string_view file, size_t maxFileBytes = kMaxFileBytes);

// An optional JSON object flag such as --schema or --data (`flagName` as
// written, "--schema"): empty text or JSON null give none; anything but an
// object fails with "invalid <flagName> JSON: ...", with a hint to pass a
// file's content when the text reads like a file name (the name quoted for
// the shell in the command the hint suggests).
Result<std::optional<json::Object>> readJSONObjectFlag(std::string_view value,
                                                       std::string_view flagName);

// The flags of send-message as the command line gave them.
struct SendMessageFlags {
  std::string content{};
  std::string recipient{};
  std::string sender{};
  std::vector<std::string> date{};  // already split at commas
  std::string time{};
  std::string timezone{};
  std::string repeat{};
  std::string body{};
  std::string file{};
  std::vector<std::string> attachment{};
  bool startAgent = false;
  std::string agentId{};
  std::string agentStatus{};
};

// A member that a send-message body built from the flags may hold: its key,
// its JSON type, and the flag that sets it.
struct FlagMember {
  std::string_view key;
  std::string_view type;
  std::string_view flag;
};
// Every such member, in the order the flags add them.
inline constexpr FlagMember kSendMessageMembers[] = {
    {"content", "string", "content"},
    {"recipient", "string", "recipient"},
    {"sender", "string", "sender"},
    {"date", "string, or array of strings", "date"},
    {"time", "string", "time"},
    {"timezone", "string", "timezone"},
    {"repeat", "string, or object", "repeat"},
    {"attachments", "array of objects", "attachment"},
    {"start_agent", "boolean", "start-agent"},
    {"agent_id", "string", "agent-id"},
    {"agent_status", "string", "agent-status"},
};

// The send-message body: the --body/--file object when either yields text
// (then no other flag is read and no attachment is opened), else an object
// built from the per-field flags, which must set at least one member.
Result<json::Value> readSendMessageBody(const SendMessageFlags& flags, size_t maxFileBytes = kMaxFileBytes);
// Its two halves: the whole body that --body or --file gives (none when both
// are blank), and the body built from the per-field flags alone.
Result<std::optional<json::Value>> readWholeSendMessageBody(std::string_view body, std::string_view file,
                                                            size_t maxFileBytes = kMaxFileBytes);
Result<json::Value> sendMessageBodyFromFlags(const SendMessageFlags& flags, size_t maxFileBytes = kMaxFileBytes);

// {"data": base64 of the whole file, "filename", "mimetype"} for one
// --attachment path, read as given; a file larger than `maxFileBytes` fails
// ("read --attachment PATH: larger than 512 MiB").
Result<json::Value> attachmentFromPath(std::string_view path, size_t maxFileBytes = kMaxFileBytes);

// The media types that an attachment's extension (in lower case) gives;
// every other extension, none included, gives kOtherImageType.
struct ImageType {
  std::string_view extension;
  std::string_view type;
};
inline constexpr ImageType kImageTypes[] = {{".gif", "image/gif"}, {".png", "image/png"}, {".webp", "image/webp"}};
inline constexpr std::string_view kOtherImageType = "image/jpeg";

// The media type for an image path, from its extension alone (kImageTypes,
// in any case), kOtherImageType for everything else.
std::string imageMIME(std::string_view path);

// The last element of a path where both '/' and '\' separate elements, after
// trailing separators and a drive ("C:") or share ("\\host\share") prefix
// are removed. Empty when nothing is left.
std::string attachmentFilename(std::string_view path);

// The whole content of the file at `path` (used as given). A FIFO or another
// non-regular file is read to its end, unless it holds more than `maxBytes`
// ("larger than 512 MiB"). The error text is otherwise the system's
// description of the failure ("No such file or directory", ...).
Result<buffer::PaddedBuffer> readWholeFile(std::string_view path, size_t maxBytes = kMaxFileBytes);

}  // namespace parlora::cli
