// json_text.cpp: the layout of nlohmann's dump, value by value.
#include "tools/rerez/common/json_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/rerez/common/json_float_text.h"

namespace rerez::tool {

// Appends JSON to one growing buffer. Each value or key reserves space for its separator and its
// own longest form, writes through the returned pointer, and WroteUpTo then sets the new size; a
// later reservation may move the buffer, so no pointer is kept across two. The stack of open
// levels supplies commas and closers. Callers keep the order: a key before each object member, and
// one End for each opening.
char* JsonText::Room(size_t n) {
  if (capacity_ - size_ < n) {
    // grown without clearing: the text is written before it is read
    const size_t capacity = std::max(2 * capacity_, size_ + n + 4096);
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_ > 0) std::memcpy(grown.get(), buffer_.get(), size_);
    buffer_ = std::move(grown);
    capacity_ = capacity;
  }
  return buffer_.get() + size_;
}

char* JsonText::Break(char* out, bool comma) const {
  if (comma) *out++ = ',';
  if (indent_ < 0) return out;
  *out++ = '\n';
  // eight spaces a store, the last one reaching into the slack NextBytes leaves
  static constexpr char kSpaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  const int spaces = indent_ * depth_;
  // Whole stores round up: 12 spaces write 16 bytes, and the text that follows overwrites the last
  // 4.
  for (int i = 0; i < spaces; i += 8) std::memcpy(out + i, kSpaces, 8);
  return out + spaces;
}

char* JsonText::Next(char* out) {
  // Key already wrote the comma and line break, so its value follows directly.
  if (afterKey_) {
    afterKey_ = false;
    return out;
  }
  if (open_.empty()) return out;
  out = Break(out, open_.back().written);
  open_.back().written = true;
  return out;
}

void JsonText::Open(char bracket) {
  char* out = Value(1);
  *out++ = bracket;
  WroteUpTo(out);
  // Pushed after the bracket is written, so that the bracket's separator was decided by the
  // enclosing level.
  open_.push_back(Level{bracket == '{' ? '}' : ']', false});
  ++depth_;
}

void JsonText::End() {
  const Level level = open_.back();
  open_.pop_back();
  --depth_;
  char* out = Room(NextBytes() + 1);
  // depth_ is already lowered, so the closer lines up with the line that opened it.
  if (level.written) out = Break(out, false);
  *out++ = level.closer;
  WroteUpTo(out);
}

void JsonText::Key(std::string_view name) {
  // Four more bytes for two quotes, the colon and the space.
  char* out = Value(name.size() + 4);
  *out++ = '"';
  std::memcpy(out, name.data(), name.size());
  out += name.size();
  *out++ = '"';
  *out++ = ':';
  if (indent_ >= 0) *out++ = ' ';
  WroteUpTo(out);
  // Set only now, because Value above would have consumed it.
  afterKey_ = true;
}

void JsonText::Raw(std::string_view json) {
  char* out = Value(json.size());
  std::memcpy(out, json.data(), json.size());
  WroteUpTo(out + json.size());
}

void JsonText::Double(double v) {
  if (!std::isfinite(v)) return Null();
  // the library's own shortest form (Grisu2, "1.0" for integers, exponents from 1e+15 and below 1e-4)
  char* out = Value(kLongestNumber);
  WroteUpTo(nlohmann::detail::to_chars(out, out + kLongestNumber, v));
}

void JsonText::Float(float v) {
  WroteUpTo(WriteJsonFloat(v, Value(kLongestNumber)));
}

void JsonText::Floats(const std::vector<float>& values) {
  BeginArray();
  for (float v : values) Float(v);
  End();
}

std::string JsonText::String(const std::string& text) {
  return nlohmann::ordered_json(text).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace rerez::tool
