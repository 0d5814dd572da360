// Building JSON text for --json output: string quoting and a writer of objects and arrays that puts the
// commas where they belong. Output is one line, keys in the order written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zembrix {

// `text` as a JSON string: quoted, with ", \ and control characters escaped (bytes above 0x7F pass as they
// are, so UTF-8 stays UTF-8).
std::string JsonString(std::string_view text);

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The key of the next value inside an object.
  JsonWriter& Key(std::string_view key);
  JsonWriter& Value(std::string_view text);
  JsonWriter& Value(const char* text) { return Value(std::string_view(text)); }
  JsonWriter& Value(std::int64_t number);
  JsonWriter& Value(double number);
  JsonWriter& Value(bool flag);
  JsonWriter& Strings(const std::vector<std::string>& texts);

  const std::string& Text() const { return text_; }

 private:
  void BeforeValue();

  std::string text_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool after_key_ = false;
};

}  // namespace zembrix
