// located_json.cpp: a small JSON parser that records lines, and field access naming them.
#include "tools/rerez/common/located_json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/rerez/common/bounded_file.h"
#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace {

// a character of the text as an error shows it: printable ones in quotes, other bytes in hex, so
// that the message itself is valid text
std::string CharacterText(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string("character '") + c + "'";
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", byte);
  return std::string("byte ") + hex;
}

// A recursive descent parser over the whole text. ParseValue looks at one character to choose the
// kind, and ParseObject and ParseArray call it again for their members, passing down each member's
// path. Alongside the values it fills document_.lines, from path to line, which JsonField::line()
// reads later. The first error throws, so there is no recovery and a parser is used once.
class Parser {
 public:
  Parser(const std::string& text, LocatedDocument& document) : text_(text), document_(document) {}

  void ParseDocument() {
    // some editors begin a UTF-8 file with a byte order mark
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) position_ = 3;
    // UTF-16 and UTF-32 files start with a byte order mark or, without one, with a zero byte beside
    // the first character
    const bool utf16 = text_.compare(0, 2, "\xFF\xFE") == 0 || text_.compare(0, 2, "\xFE\xFF") == 0 ||
                       (text_.size() >= 2 && (text_[0] == '\0' || text_[1] == '\0'));
    // Checked before parsing, so that the message names the encoding and not some stray byte.
    if (utf16) Fail("the file is UTF-16 or UTF-32; it must be UTF-8");
    SkipSpace();
    document_.root = ParseValue("");
    SkipSpace();
    // Only white space may follow the root value; a second value such as in "{} {}" is refused.
    if (position_ < text_.size()) Fail("unexpected text after the document");
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw ToolError(document_.fileName + ":" + std::to_string(line_) + ": " + what);
  }

  // The only place that counts lines. That is enough because a raw line break inside a string is
  // refused as a control character.
  void SkipSpace() {
    while (position_ < text_.size()) {
      const char c = text_[position_];
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      ++position_;
    }
  }

  bool Consume(char c) {
    if (position_ < text_.size() && text_[position_] == c) {
      ++position_;
      return true;
    }
    return false;
  }

  // Matches a prefix only: "trueish" gives true, and the caller then fails on the "i" that
  // follows.
  bool ConsumeWord(const char* word) {
    const std::string w(word);
    if (text_.compare(position_, w.size(), w) != 0) return false;
    position_ += w.size();
    return true;
  }

  // arrayLine: for an array element, the line where its array starts; an element on that line
  // records no line of its own (JsonField::line() then finds the array's), which keeps the record
  // small for the many vectors written on one line
  nlohmann::json ParseValue(const std::string& path, int arrayLine = -1) {
    // Bounds the recursion, so deeply nested input ends in an error and not in a stack overflow.
    // 256 levels pass, the 257th fails.
    if (++depth_ > 256) Fail("nesting too deep");
    // Callers skip white space first, so line_ is the line of the value's own first character.
    if (line_ != arrayLine) document_.lines[path] = line_;
    if (position_ >= text_.size()) Fail("unexpected end of the file");
    nlohmann::json value;
    const char c = text_[position_];
    if (c == '{') {
      value = ParseObject(path);
    } else if (c == '[') {
      value = ParseArray(path);
    } else if (c == '"') {
      value = ParseString();
    } else if (ConsumeWord("true")) {
      value = true;
    } else if (ConsumeWord("false")) {
      value = false;
    } else if (ConsumeWord("null")) {
      value = nullptr;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      value = ParseNumber();
    } else {
      Fail("unexpected " + CharacterText(c));
    }
    --depth_;
    return value;
  }

  nlohmann::json ParseObject(const std::string& path) {
    ++position_;
    nlohmann::json object = nlohmann::json::object();
    SkipSpace();
    if (Consume('}')) return object;
    for (;;) {
      SkipSpace();
      // Also refuses a trailing comma: after "," a quote must follow, not "}".
      if (position_ >= text_.size() || text_[position_] != '"') Fail("expected a field name in quotes");
      const std::string name = ParseString();
      // Without this check the later value would silently replace the earlier one, and its line as
      // well.
      if (object.contains(name)) Fail("field '" + name + "' appears twice");
      SkipSpace();
      if (!Consume(':')) Fail("expected ':' after field name '" + name + "'");
      SkipSpace();
      // Paths look like bones[2].radius. JsonField builds its own in the same way, and the line
      // lookup works only while the two agree.
      object[name] = ParseValue(path.empty() ? name : path + "." + name);
      SkipSpace();
      if (Consume('}')) return object;
      if (!Consume(',')) Fail("expected ',' or '}' in an object");
    }
  }

  nlohmann::json ParseArray(const std::string& path) {
    const int arrayLine = line_;
    ++position_;
    nlohmann::json array = nlohmann::json::array();
    SkipSpace();
    if (Consume(']')) return array;
    for (;;) {
      SkipSpace();
      // The array's size before the push is the index of the new element.
      array.push_back(ParseValue(path + "[" + std::to_string(array.size()) + "]", arrayLine));
      SkipSpace();
      if (Consume(']')) return array;
      if (!Consume(',')) Fail("expected ',' or ']' in an array");
    }
  }

  unsigned ParseHex4() {
    if (position_ + 4 > text_.size()) Fail("incomplete \\u escape");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[position_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else Fail("bad \\u escape");
    }
    return v;
  }

  // Writes a code point as one to four UTF-8 bytes, six bits in each byte after the first: U+20AC
  // becomes E2 82 AC. Surrogates must be joined or refused before this call.
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Starts on the opening quote and returns the decoded text, with position_ just past the closing
  // quote.
  std::string ParseString() {
    ++position_;
    std::string out;
    for (;;) {
      if (position_ >= text_.size()) Fail("unterminated string");
      const char c = text_[position_++];
      if (c == '"') {
        // Raw bytes are copied as they come, so the finished string is checked once here, for
        // field names as well as values.
        if (!IsUtf8(out)) Fail("a string that is not valid UTF-8");
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (position_ >= text_.size()) Fail("unterminated string");
      const char e = text_[position_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = ParseHex4();
          if (cp >= 0xD800 && cp < 0xDC00) {
            if (!ConsumeWord("\\u")) Fail("unpaired surrogate in a \\u escape");
            const unsigned low = ParseHex4();
            if (low < 0xDC00 || low >= 0xE000) Fail("unpaired surrogate in a \\u escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            Fail("unpaired surrogate in a \\u escape");
          }
          AppendUtf8(out, cp);
          break;
        }
        default: Fail(std::string("bad escape '\\") + e + "'");
      }
    }
  }

  // Walks the JSON number grammar first and converts afterwards, since strtod alone would also
  // take forms JSON does not allow, such as hexadecimal or "inf".
  nlohmann::json ParseNumber() {
    const size_t start = position_;
    Consume('-');
    auto digits = [&] {
      const size_t from = position_;
      while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') ++position_;
      return position_ - from;
    };
    // A leading zero stands alone: in "01" the number ends after the 0, and the caller fails on
    // the 1.
    if (position_ < text_.size() && text_[position_] == '0') {
      ++position_;
    } else if (digits() == 0) {
      Fail("bad number");
    }
    bool integral = true;
    if (Consume('.')) {
      integral = false;
      if (digits() == 0) Fail("bad number: no digit after '.'");
    }
    if (position_ < text_.size() && (text_[position_] == 'e' || text_[position_] == 'E')) {
      integral = false;
      ++position_;
      if (!Consume('+')) Consume('-');
      if (digits() == 0) Fail("bad number: no digit in the exponent");
    }
    const std::string literal = text_.substr(start, position_ - start);
    // At most 17 characters, sign included, fit a 64-bit integer without overflow. Longer whole
    // numbers become doubles and may lose their last digits.
    if (integral && literal.size() < 18) return std::strtoll(literal.c_str(), nullptr, 10);
    const double v = std::strtod(literal.c_str(), nullptr);
    // A literal such as 1e400 converts to infinity, which JSON cannot hold.
    if (!std::isfinite(v)) Fail("number out of range: " + literal);
    return v;
  }

  const std::string& text_;
  LocatedDocument& document_;
  size_t position_ = 0;
  int line_ = 1;
  int depth_ = 0;
};

std::string KindName(const nlohmann::json& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "a boolean";
  if (v.is_number()) return "a number";
  if (v.is_string()) return "a string";
  if (v.is_array()) return "an array";
  return "an object";
}

}  // namespace

// Decodes each sequence and then judges the code point, since a well-formed pattern of bytes can
// still be invalid.
bool IsUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int extra;
    unsigned cp, min;
    if (lead < 0x80) extra = 0, cp = lead, min = 0;
    else if ((lead & 0xE0) == 0xC0) extra = 1, cp = lead & 0x1Fu, min = 0x80;
    else if ((lead & 0xF0) == 0xE0) extra = 2, cp = lead & 0x0Fu, min = 0x800;
    else if ((lead & 0xF8) == 0xF0) extra = 3, cp = lead & 0x07u, min = 0x10000;
    else return false;
    // The lead byte counts among the bytes left, so a sequence with `extra` more bytes needs at
    // least extra + 1.
    if (text.size() - i <= static_cast<size_t>(extra)) return false;  // cut short
    for (int k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) return false;
      cp = cp << 6 | (next & 0x3Fu);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), values past
    // U+10FFFF, and surrogates (ED A0 80 decodes to D800).
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// The document is const once returned, so the pointers that JsonFields keep into its tree stay
// valid for as long as they share it.
std::shared_ptr<const LocatedDocument> ParseLocatedJson(const std::string& text, const std::string& fileName) {
  auto document = std::make_shared<LocatedDocument>();
  document->fileName = fileName;
  Parser(text, *document).ParseDocument();
  return document;
}

std::shared_ptr<const LocatedDocument> ReadLocatedJson(const std::string& path) {
  return ParseLocatedJson(ReadBoundedFile(path, size_t{64} << 20, "a JSON file", "no profile or scene is that large"), path);
}

// `document` is copied here, not moved: arguments are evaluated in no fixed order, and a move
// could empty it before &document->root is read.
JsonField::JsonField(std::shared_ptr<const LocatedDocument> document)
    : JsonField(document, &document->root, "") {}

JsonField::JsonField(std::shared_ptr<const LocatedDocument> document, const nlohmann::json* value, std::string path)
    : document_(std::move(document)), value_(value), path_(std::move(path)) {}

int JsonField::line() const {
  // an array element without a line of its own is on its array's line
  for (std::string path = path_;;) {
    const auto it = document_->lines.find(path);
    if (it != document_->lines.end()) return it->second;
    // A path that does not end in an index has no array to fall back on, so the first line stands
    // in.
    if (path.empty() || path.back() != ']') return 1;
    // Drops the last index and looks again: weights[2][3] tries weights[2], then weights.
    path.erase(path.rfind('['));
  }
}

// Gives messages of the form "scene.json:12: field bones[2].radius: must be above 0, found 0".
void JsonField::Fail(const std::string& what) const {
  const std::string field = path_.empty() ? "the document" : "field " + path_;
  throw ToolError(document_->fileName + ":" + std::to_string(line()) + ": " + field + ": " + what);
}

// False, not an error, when the value is not an object, so optional fields can be asked for before
// their type is checked.
bool JsonField::Has(const std::string& name) const { return value_->is_object() && value_->contains(name); }

// A missing field is reported at the line of the object that lacks it, as the field has no line of
// its own.
JsonField JsonField::operator[](const std::string& name) const {
  if (!value_->is_object()) Fail("expected an object, found " + KindName(*value_));
  const auto it = value_->find(name);
  if (it == value_->end()) Fail("missing field '" + name + "'");
  return JsonField(document_, &*it, path_.empty() ? name : path_ + "." + name);
}

JsonField JsonField::operator[](size_t index) const {
  if (!value_->is_array()) Fail("expected an array, found " + KindName(*value_));
  if (index >= value_->size()) Fail("has no element " + std::to_string(index));
  return JsonField(document_, &(*value_)[index], path_ + "[" + std::to_string(index) + "]");
}

size_t JsonField::size() const {
  if (!value_->is_array()) Fail("expected an array, found " + KindName(*value_));
  return value_->size();
}

// Catches misspelt fields, which would otherwise be ignored in silence.
void JsonField::OnlyFields(std::initializer_list<const char*> names) const {
  if (!value_->is_object()) Fail("expected an object, found " + KindName(*value_));
  for (const auto& [key, member] : value_->items()) {
    bool known = false;
    for (const char* n : names) known = known || key == n;
    // Looks the member up again, so that the error carries its own path and line and not the
    // object's.
    if (!known) (*this)[key].Fail("unknown field");
  }
}

double JsonField::Number() const {
  if (!value_->is_number()) Fail("expected a number, found " + KindName(*value_));
  return value_->get<double>();
}

float JsonField::Float() const {
  const double v = Number();
  // The limit lies just under the largest float, so the conversion below cannot overflow. Written
  // with ! so that a NaN would fail too.
  if (!(std::fabs(v) <= 3.4e38)) Fail("number out of the float range");
  return static_cast<float>(v);
}

// Accepts any spelling of a whole number, so 3, 3.0 and 3e0 all give 3. A double holds every
// int32_t exactly, so nothing is lost on the way.
int32_t JsonField::Int(int32_t min, int32_t max) const {
  const double v = Number();
  if (v != std::floor(v)) Fail("expected a whole number, found " + value_->dump());
  // Must come before the cast, which is undefined for a double outside the range of int32_t.
  if (v < min || v > max) Fail("must be from " + std::to_string(min) + " to " + std::to_string(max) + ", found " + value_->dump());
  return static_cast<int32_t>(v);
}

float JsonField::PositiveFloat() const {
  const float v = Float();
  // Tests the converted float, so 1e-50, which is above 0 as a double but rounds to 0 as a float,
  // is refused.
  if (!(v > 0)) Fail("must be above 0, found " + value_->dump());
  return v;
}

float JsonField::NonNegativeFloat() const {
  const float v = Float();
  if (!(v >= 0)) Fail("must be 0 or more, found " + value_->dump());
  return v;
}

// Refuses an empty string too, so callers get at least one character.
std::string JsonField::String() const {
  if (!value_->is_string()) Fail("expected a string, found " + KindName(*value_));
  std::string s = value_->get<std::string>();
  if (s.empty()) Fail("must not be empty");
  return s;
}

bool JsonField::Bool() const {
  if (!value_->is_boolean()) Fail("expected true or false, found " + KindName(*value_));
  return value_->get<bool>();
}

float3 JsonField::Float3() const {
  // size() itself fails when the value is not an array, so this message is only about the count.
  if (size() != 3) Fail("expected [x, y, z]");
  return float3{(*this)[0].Float(), (*this)[1].Float(), (*this)[2].Float()};
}

// Returns a rotation of unit length whatever the length written: [0, 0, 0, 2] has n = 2 and gives
// [0, 0, 0, 1].
quaternion JsonField::Quaternion() const {
  if (size() != 4) Fail("expected [x, y, z, w]");
  quaternion q{(*this)[0].Float(), (*this)[1].Float(), (*this)[2].Float(), (*this)[3].Float()};
  // normalised in double precision, where even the smallest float components have a length
  const double n = std::sqrt(double{q.x} * q.x + double{q.y} * q.y + double{q.z} * q.z + double{q.w} * q.w);
  // All zeros have no direction, and the divisions below would give NaN.
  if (!(n > 0)) Fail("a rotation must not be zero");
  return quaternion{static_cast<float>(q.x / n), static_cast<float>(q.y / n), static_cast<float>(q.z / n),
                    static_cast<float>(q.w / n)};
}

}  // namespace rerez::tool
