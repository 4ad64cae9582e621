/*
 * Builds indented JSON in out_ by appending tokens in the order of the calls. first_ holds one
 * flag per open object or array, so its size is the depth for Indent and its last flag tells
 * whether a comma is due. Values, keys and opening brackets pass through BeforeValue, which keeps
 * these flags; afterKey_ makes it let a value follow its key on the same line. The caller must
 * pair each Begin with its End and give a Key before each value inside an object.
 */
#include "json.h"

#include <cstdio>

namespace qz::tool {

void JsonWriter::Indent() {
  out_.push_back('\n');
  out_.append(2 * first_.size(), ' ');
}

void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) {
      out_.push_back(',');
    }
    first_.back() = false;
    Indent();
  }
}

void JsonWriter::BeginObject() {
  BeforeValue();
  out_.push_back('{');
  first_.push_back(true);
}

void JsonWriter::EndObject() {
  // Read before the pop, while the level still exists. Indent runs after it, so the brace lines up
  // with the parent level; an empty object stays {}.
  const bool empty = first_.back();
  first_.pop_back();
  if (!empty) {
    Indent();
  }
  out_.push_back('}');
}

void JsonWriter::BeginArray() {
  BeforeValue();
  out_.push_back('[');
  first_.push_back(true);
}

void JsonWriter::EndArray() {
  const bool empty = first_.back();
  first_.pop_back();
  if (!empty) {
    Indent();
  }
  out_.push_back(']');
}

void JsonWriter::Key(std::string_view key) {
  BeforeValue();
  Quote(key);
  out_.append(": ");
  afterKey_ = true;
}

void JsonWriter::String(std::string_view utf8) {
  BeforeValue();
  Quote(utf8);
}

void JsonWriter::Quote(std::string_view utf8) {
  out_.push_back('"');
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out_.append("\\\"");
        break;
      case '\\':
        out_.append("\\\\");
        break;
      case '\n':
        out_.append("\\n");
        break;
      case '\r':
        out_.append("\\r");
        break;
      case '\t':
        out_.append("\\t");
        break;
      default:
        if (u < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", u);
          out_.append(escape);
        } else {
          out_.push_back(c);
        }
    }
  }
  out_.push_back('"');
}

void JsonWriter::Number(std::int64_t value) {
  BeforeValue();
  out_.append(std::to_string(value));
}

void JsonWriter::UNumber(std::uint64_t value) {
  BeforeValue();
  out_.append(std::to_string(value));
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_.append(value ? "true" : "false");
}

void JsonWriter::Null() {
  BeforeValue();
  out_.append("null");
}

void JsonWriter::StringArray(const std::vector<const char*>& values) {
  BeginArray();
  for (const char* v : values) {
    String(v);
  }
  EndArray();
}

}  // namespace qz::tool
