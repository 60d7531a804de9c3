#include "cli/bodies.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "support/encoding.hpp"
#include "support/text.hpp"

namespace parlora::cli {
namespace {

constexpr std::string_view kNoFlags = "provide flags (--content/--attachment + recipient) or --body/--file";

// A file opened for reading, closed when it goes out of scope, with the size
// that it reports (0 for anything but a non-empty regular file).
struct InputFile {
  platform::File file;
  size_t size = 0;
};

Result<InputFile> openInput(std::string_view path) {
  InputFile input;
  PARLORA_TRY_ASSIGN(input.file, platform::openForReading(std::string(path)));
  PARLORA_TRY_ASSIGN(input.size, platform::regularFileSize(input.file));
  return input;
}

// Fills `buf` from `file` as far as the file goes: the byte count.
Result<size_t> fill(platform::File& file, char* buf, size_t size) {
  size_t done = 0;
  while (done < size) {
    PARLORA_TRY_ASSIGN(const size_t got, platform::readSome(file, buf + done, size - done));
    if (got == 0) break;
    done += got;
  }
  return done;
}

// Reads up to `size` bytes of `file` straight into `out`, without
// zero-filling the buffer first; stops early at the end of the file.
Status readUpTo(platform::File& file, size_t size, buffer::PaddedBuffer& out) {
  Status read;
  out.resizeAndOverwrite(size, [&file, &read](char* dst, size_t n) {
    Result<size_t> done = fill(file, dst, n);
    if (done) return *done;
    read = fail(std::move(done.error()));
    return size_t{0};
  });
  return read;
}

// Why a file is not read on: it holds more than the bound on what is read.
Error tooLarge(size_t maxBytes) { return Error("larger than " + text::sizeText(maxBytes)); }

// Appends the base64 form of everything left in `file` to `out`, and the
// number of bytes read to `read`. The file goes through one small buffer
// whose size is a multiple of 3, so only the last piece is padded and the
// whole file is never held in memory beside its encoding. A file that
// reports its `size` (0: unknown) gets a buffer just larger than itself when
// that is smaller. Fails with `over` once more than `maxBytes` came.
Status appendBase64OfFile(platform::File& file, size_t size, size_t maxBytes, const Error& over, std::string& out,
                          size_t& read) {
  constexpr size_t kMaxChunk = 3 * 256 * 1024;
  const size_t chunkSize = size == 0 ? kMaxChunk : std::min(kMaxChunk, (size / 3 + 1) * 3);
  const std::unique_ptr<char[]> chunk(new char[chunkSize]);
  read = 0;
  for (;;) {
    PARLORA_TRY_ASSIGN(const size_t got, fill(file, chunk.get(), chunkSize));
    read += got;
    if (read > maxBytes) return fail(over);
    encoding::appendBase64(out, std::string_view(chunk.get(), got));
    if (got < chunkSize) return {};
  }
}

// One JSON object or null, normalized; `prefix` starts every fault's text.
Result<json::Value> parseObjectOrNull(buffer::PaddedView text, std::string_view prefix) {
  auto value = json::parse(text);
  if (!value) return fail(Error::wrap(prefix, std::move(value.error())));
  if (!value->isObject() && !value->isNull()) {
    return fail(std::string(prefix) + "expected an object, got " + json::kindName(value->kind()));
  }
  json::normalize(*value);
  return value;
}

// Steps shared by every body: the trimmed --body text, or the untrimmed
// content of the --file file (at most `maxFileBytes`) when --file is not
// empty.
Result<buffer::PaddedBuffer> bodyText(std::string_view body, std::string_view file, size_t maxFileBytes) {
  const std::string_view trimmed = text::trimSpace(body);
  if (file.empty()) return buffer::PaddedBuffer(trimmed);
  if (!trimmed.empty()) return fail("use either --body or --file, not both");
  auto content = readWholeFile(file, maxFileBytes);
  if (!content) {
    // "-" is a file name here like any other; standard input has a path of its own.
    const std::string_view hint = file == "-" ? " (to read standard input, use --file /dev/stdin)" : "";
    return fail(Error::wrap("read --file: " + std::string(file) + ": ",
                            Error(content.error().text() + std::string(hint))));
  }
  return content;
}

Result<json::Value> parseBody(buffer::PaddedView text) { return parseObjectOrNull(text, "invalid JSON body: "); }

// Whether a flag value that is not JSON reads like a file name: one word with
// a '.' or a '/' in it, or the name of something that exists.
bool looksLikePath(std::string_view value) {
  if (value.empty() || value.front() == '{' || value.front() == '[' || value.front() == '"') return false;
  const bool oneWord = std::none_of(value.begin(), value.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  });
  if (oneWord && value.find_first_of("./") != std::string_view::npos) return true;
  return platform::queryPath(std::string(value)).has_value();
}

// `word` as one word of a POSIX shell command line that stands for itself:
// as it is when it holds only characters no shell gives a meaning to, else
// between single quotes (each ' in it written '\''). One that begins with '-'
// gets "./" before it, so that no command takes it for an option.
std::string shellWord(std::string_view word) {
  std::string out = word.starts_with('-') ? "./" : "";
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
  });
  if (plain) return out.append(word);
  out += '\'';
  for (const char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out += '\'';
}

// --date: one entry as a string, several as an array.
json::Value dateValue(const std::vector<std::string>& dates) {
  if (dates.size() == 1) return json::Value(dates.front());
  return json::Value(json::Array(dates.begin(), dates.end()));
}

// --repeat: a JSON object when the trimmed text starts with '{', else the
// trimmed text as a string.
Result<json::Value> repeatValue(std::string_view repeat) {
  const std::string_view trimmed = text::trimSpace(repeat);
  if (!trimmed.starts_with('{')) return json::Value(trimmed);
  auto value = json::parse(trimmed);
  if (!value) return fail(Error::wrap("invalid --repeat JSON: ", std::move(value.error())));
  json::normalize(*value);
  return value;
}

// The attachment object for `path`, whose file may hold at most `left`
// bytes (the bound less what the attachments before it held); `read` is
// what it held.
Result<json::Value> attachment(std::string_view path, size_t left, size_t maxFileBytes, size_t& read);

// The attachments of one message, whose files hold at most `maxFileBytes`
// together.
Result<json::Value> attachmentsValue(const std::vector<std::string>& paths, size_t maxFileBytes) {
  json::Array attachments;
  attachments.reserve(paths.size());
  size_t left = maxFileBytes;
  for (const std::string& path : paths) {
    size_t read = 0;
    PARLORA_TRY_ASSIGN(json::Value one, attachment(path, left, maxFileBytes, read));
    attachments.push_back(std::move(one));
    left -= read;
  }
  return json::Value(std::move(attachments));
}

void add(json::Object& body, std::string key, json::Value value) {
  body.push_back(json::Member{std::move(key), std::move(value)});
}

// The members before "repeat": content, recipient, sender, date, time, timezone.
void addMessageMembers(json::Object& body, const SendMessageFlags& flags) {
  if (!text::isBlank(flags.content)) add(body, "content", flags.content);
  if (!flags.recipient.empty()) add(body, "recipient", flags.recipient);
  if (!flags.sender.empty()) add(body, "sender", flags.sender);
  if (!flags.date.empty()) add(body, "date", dateValue(flags.date));
  if (!flags.time.empty()) add(body, "time", flags.time);
  if (!flags.timezone.empty()) add(body, "timezone", flags.timezone);
}

void addAgentMembers(json::Object& body, const SendMessageFlags& flags) {
  if (flags.startAgent) add(body, "start_agent", true);
  if (!text::isBlank(flags.agentId)) add(body, "agent_id", flags.agentId);
  if (!text::isBlank(flags.agentStatus)) add(body, "agent_status", flags.agentStatus);
}

Result<json::Value> bodyFromFlags(const SendMessageFlags& flags, size_t maxFileBytes) {
  json::Object body;
  addMessageMembers(body, flags);
  if (!text::isBlank(flags.repeat)) {
    PARLORA_TRY_ASSIGN(json::Value repeat, repeatValue(flags.repeat));
    add(body, "repeat", std::move(repeat));
  }
  if (!flags.attachment.empty()) {
    PARLORA_TRY_ASSIGN(json::Value attachments, attachmentsValue(flags.attachment, maxFileBytes));
    add(body, "attachments", std::move(attachments));
  }
  addAgentMembers(body, flags);
  if (body.empty()) return fail(std::string(kNoFlags));
  return json::Value(std::move(body));
}

// The base64 text of a whole file of at most `maxBytes`, sized up front for
// a regular file; `read` is the file's size. A larger file fails with `over`.
Result<std::string> base64OfFile(std::string_view path, size_t maxBytes, const Error& over, size_t& read) {
  PARLORA_TRY_ASSIGN(InputFile input, openInput(path));
  if (input.size > maxBytes) return fail(over);
  std::string data;
  data.reserve(encoding::base64Length(input.size));
  PARLORA_TRY(appendBase64OfFile(input.file, input.size, maxBytes, over, data, read));
  return data;
}

Result<json::Value> attachment(std::string_view path, size_t left, size_t maxFileBytes, size_t& read) {
  // Past what the attachments before it left, though within the bound alone:
  // the sum is too large.
  const Error over = left < maxFileBytes
                         ? Error("the attachments together are larger than " + text::sizeText(maxFileBytes))
                         : tooLarge(maxFileBytes);
  auto data = base64OfFile(path, left, over, read);
  if (!data) return fail(Error::wrap("read --attachment " + std::string(path) + ": ", std::move(data.error())));
  json::Object object;
  object.reserve(3);
  add(object, "data", std::move(*data));
  add(object, "filename", attachmentFilename(path));
  add(object, "mimetype", imageMIME(path));
  return json::Value(std::move(object));
}

// Paths the user gives are split at both '/' and '\' on every system.
constexpr platform::PathStyle kUserPaths = platform::PathStyle::windows;

// From the last '.' that follows the last separator, dot included; empty
// when there is none.
std::string_view extension(std::string_view path) {
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == '.') return path.substr(i);
    if (platform::isSeparator(path[i], kUserPaths)) break;
  }
  return {};
}

}  // namespace

Result<buffer::PaddedBuffer> readWholeFile(std::string_view path, size_t maxBytes) {
  PARLORA_TRY_ASSIGN(InputFile input, openInput(path));
  if (input.size > maxBytes) return fail(tooLarge(maxBytes));
  // A regular file is read straight into a buffer of its size; whatever is
  // left after that (a growing file, a pipe, a device) is appended in
  // chunks, each taken only while the whole stays within the bound.
  buffer::PaddedBuffer content;
  PARLORA_TRY(readUpTo(input.file, input.size, content));
  constexpr size_t kChunk = 65536;
  const std::unique_ptr<char[]> chunk(new char[kChunk]);
  for (;;) {
    PARLORA_TRY_ASSIGN(const size_t got, platform::readSome(input.file, chunk.get(), kChunk));
    if (got == 0) return content;
    if (got > maxBytes - content.size()) return fail(tooLarge(maxBytes));
    content.append(std::string_view(chunk.get(), got));
  }
}

Result<json::Value> readBody(std::string_view body, std::string_view file, size_t maxFileBytes) {
  PARLORA_TRY_ASSIGN(const buffer::PaddedBuffer text, bodyText(body, file, maxFileBytes));
  if (text::isBlank(text.view())) {
    if (file.empty()) return fail("--body or --file is required");
    // --file was given: what it named held no body.
    return fail("--file " + std::string(file) + (text.empty() ? " is empty" : " holds only white space"));
  }
  return parseBody(text);
}

Result<std::optional<json::Object>> readJSONObjectFlag(std::string_view value, std::string_view flagName) {
  if (value.empty()) return std::nullopt;
  const buffer::PaddedBuffer text(value);
  auto parsed = parseObjectOrNull(text, "invalid " + std::string(flagName) + " JSON: ");
  if (!parsed) {
    // "@file", as other tools read a file's content, means the file here too.
    const std::string_view file = value.size() > 1 && value.starts_with('@') ? value.substr(1) : value;
    if (!looksLikePath(file)) return fail(std::move(parsed.error()));
    return fail(parsed.error().text() + " (the flag takes JSON text; for a file's content, write " +
                std::string(flagName) + " \"$(cat " + shellWord(file) + ")\")");
  }
  if (parsed->isNull()) return std::nullopt;
  return std::move(parsed->asObject());
}

Result<std::optional<json::Value>> readWholeSendMessageBody(std::string_view body, std::string_view file,
                                                            size_t maxFileBytes) {
  PARLORA_TRY_ASSIGN(const buffer::PaddedBuffer text, bodyText(body, file, maxFileBytes));
  if (text::isBlank(text.view())) return std::nullopt;
  PARLORA_TRY_ASSIGN(json::Value value, parseBody(text));
  return value;
}

Result<json::Value> sendMessageBodyFromFlags(const SendMessageFlags& flags, size_t maxFileBytes) {
  return bodyFromFlags(flags, maxFileBytes);
}

Result<json::Value> readSendMessageBody(const SendMessageFlags& flags, size_t maxFileBytes) {
  PARLORA_TRY_ASSIGN(std::optional<json::Value> whole,
                     readWholeSendMessageBody(flags.body, flags.file, maxFileBytes));
  if (whole) return std::move(*whole);
  return bodyFromFlags(flags, maxFileBytes);
}

Result<json::Value> attachmentFromPath(std::string_view path, size_t maxFileBytes) {
  size_t read = 0;
  return attachment(path, maxFileBytes, maxFileBytes, read);
}

std::string imageMIME(std::string_view path) {
  const std::string ext = text::toLower(extension(path));
  for (const ImageType& t : kImageTypes) {
    if (ext == t.extension) return std::string(t.type);
  }
  return std::string(kOtherImageType);
}

std::string attachmentFilename(std::string_view path) {
  path.remove_prefix(platform::volumeLength(path, kUserPaths));
  while (!path.empty() && platform::isSeparator(path.back(), kUserPaths)) path.remove_suffix(1);
  return std::string(platform::baseName(path, kUserPaths));
}

}  // namespace parlora::cli
