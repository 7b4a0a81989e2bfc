// importer_json.cpp: a SAX reader that keeps the first of two equal keys, over text whose ill-formed
// UTF-8 has been replaced.
#include "tools/rerez/springbone/importer_json.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tools/rerez/common/bounded_file.h"

namespace rerez::tool {
namespace {

using nlohmann::json;

// how many bytes the well-formed UTF-8 sequence at `at` has, 0 where none starts there
size_t SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

// the text up to its first zero byte, each byte of ill-formed UTF-8 a '?'
std::string Repaired(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t length = SequenceLength(text, at);
    if (length == 0) {
      out += '?';
      ++at;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

// Builds the value with a stack of its own; of a key an object names twice, the second's value is
// read and dropped.
class FirstKeyWins : public nlohmann::json_sax<json> {
 public:
  json root;

  bool null() override { return Put(nullptr); }
  bool boolean(bool v) override { return Put(v); }
  bool number_integer(number_integer_t v) override { return Put(v); }
  bool number_unsigned(number_unsigned_t v) override { return Put(v); }
  bool number_float(number_float_t v, const string_t&) override { return Put(v); }
  bool string(string_t& v) override { return Put(v); }
  bool binary(binary_t& v) override { return Put(json::binary(v)); }
  bool start_object(size_t) override { return Open(json::object()); }
  bool start_array(size_t) override { return Open(json::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool key(string_t& k) override {
    if (dropping_ == 0) {
      key_ = k;
      dropNext_ = open_.back()->contains(k);
    }
    return true;
  }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." without its tag
    const std::string what = e.what();
    const size_t tag = what.find("] ");
    why = tag == std::string::npos ? what : what.substr(tag + 2);
    return false;
  }

  std::string why;

 private:
  // where the next value goes; nullptr when it is dropped
  json* Place(json value) {
    if (dropping_ > 0 || dropNext_) {
      dropNext_ = false;
      return nullptr;
    }
    if (open_.empty()) {
      root = std::move(value);
      return &root;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    return &(parent[key_] = std::move(value));
  }
  bool Put(json value) {
    if (dropping_ == 0) Place(std::move(value));
    return true;
  }
  bool Open(json value) {
    if (++depth_ > kMaxJsonDepth) {
      why = "values nested more than " + std::to_string(kMaxJsonDepth) + " levels deep";
      return false;
    }
    if (dropping_ > 0) {
      ++dropping_;
      return true;
    }
    json* placed = Place(std::move(value));
    if (placed == nullptr)
      dropping_ = 1;
    else
      open_.push_back(placed);
    return true;
  }
  bool Close() {
    --depth_;
    if (dropping_ > 0)
      --dropping_;
    else
      open_.pop_back();
    return true;
  }

  std::vector<json*> open_;
  std::string key_;
  bool dropNext_ = false;
  size_t dropping_ = 0;  // how deep inside a dropped value the reader is
  size_t depth_ = 0;     // how deep inside the whole value
};

}  // namespace

std::optional<std::string> ReadJsonText(const std::string& path) {
  // a file that is missing or cannot be opened reads as empty, and is the importer's to refuse
  std::ifstream in(path, std::ios::binary);
  // not an object once a first character shows and is not '{'; the spaces before it are looked at
  // once each, however many pieces they fill
  size_t spaces = 0;
  auto notAnObject = [&spaces](std::string_view read, bool whole) {
    spaces = std::min(read.find_first_not_of(" \t\n\r", spaces), read.size());
    return spaces == read.size() ? whole : read[spaces] != '{';
  };
  return ReadBoundedUnless(in, path, size_t{64} << 20, "no glTF JSON is that large", notAnObject);
}

std::optional<json> ParseLikeImporter(std::string_view text, std::string* why) {
  const std::string repaired = Repaired(text);
  FirstKeyWins reader;
  if (!json::sax_parse(repaired, &reader)) {
    if (why != nullptr) *why = reader.why;
    return std::nullopt;
  }
  return std::move(reader.root);
}

}  // namespace rerez::tool
