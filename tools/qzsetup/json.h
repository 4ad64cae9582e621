// A small JSON writer for the tool's output: keys and values in order,
// indented two spaces per level.  Texts must already be UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz::tool {

class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The key of the next value inside an object.
  void Key(std::string_view key);
  void String(std::string_view utf8);
  void Number(std::int64_t value);
  void UNumber(std::uint64_t value);
  void Bool(bool value);
  void Null();
  void StringArray(const std::vector<const char*>& values);

  // The document, with a final line feed.
  std::string Text() const { return out_ + "\n"; }

 private:
  void BeforeValue();
  void Indent();
  void Quote(std::string_view utf8);

  std::string out_;
  std::vector<bool> first_;  // per open level: no element yet
  bool afterKey_ = false;
};

}  // namespace qz::tool
