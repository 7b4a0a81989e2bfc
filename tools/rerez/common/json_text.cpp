// json_text.cpp: the layout of nlohmann's dump, value by value.
#include "tools/rerez/common/json_text.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace rerez::tool {

void JsonText::Next() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (open_.empty()) return;
  if (open_.back().written) out_ += ',';
  open_.back().written = true;
  if (indent_ >= 0) {
    out_ += '\n';
    out_.append(static_cast<size_t>(indent_ * depth_), ' ');
  }
}

void JsonText::Open(char bracket) {
  Next();
  out_ += bracket;
  open_.push_back(Level{bracket == '{' ? '}' : ']', false});
  ++depth_;
}

void JsonText::End() {
  const Level level = open_.back();
  open_.pop_back();
  --depth_;
  if (level.written && indent_ >= 0) {
    out_ += '\n';
    out_.append(static_cast<size_t>(indent_ * depth_), ' ');
  }
  out_ += level.closer;
}

void JsonText::Key(std::string_view name) {
  Next();
  out_ += '"';
  out_ += name;
  out_ += indent_ >= 0 ? "\": " : "\":";
  afterKey_ = true;
}

void JsonText::Raw(std::string_view json) {
  Next();
  out_ += json;
}

void JsonText::Double(double v) {
  if (!std::isfinite(v)) return Null();
  // the library's own shortest form (Grisu2, "1.0" for integers, exponents from 1e+15 and below 1e-4)
  char text[32];
  Raw(std::string_view(text, static_cast<size_t>(nlohmann::detail::to_chars(text, text + sizeof text, v) - text)));
}

void JsonText::Float(float v) {
  if (!std::isfinite(v)) return Null();
  // JsonFloat's double: the one nearest the float's shortest text, correctly rounded as strtod
  // rounds it
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, v).ptr;
  double nearest = 0;
  std::from_chars(text, end, nearest);
  Double(nearest);
}

void JsonText::Int(int64_t v) {
  char text[24];
  Raw(std::string_view(text, static_cast<size_t>(std::to_chars(text, text + sizeof text, v).ptr - text)));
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
