// json_text.h: JSON written as it goes, in the JSON library's own layout, without building a tree.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rerez::tool {

// JSON text made value by value, in a buffer of its own. The same values give the same bytes as
// nlohmann::ordered_json::dump(indent, ' ', false, error_handler_t::replace) of a tree holding
// them: with indent < 0 all on one line, otherwise one member or element per line, indent spaces
// deeper per level, and an empty object or array as {} or []. Floats are written as JsonFloat
// makes them (json_numbers.h), so a timeline of many frames is written without a tree of them.
class JsonText {
 public:
  // depth: the level of the first value, for text that continues a document written to that level
  explicit JsonText(int indent, int depth = 0) : indent_(indent), depth_(depth) {}

  void BeginObject() { Open('{'); }
  void BeginArray() { Open('['); }
  // closes the innermost object or array
  void End();
  // an object member's name, which needs no escapes (the document's own names); its value follows
  void Key(std::string_view name);

  void Float(float v);    // as JsonFloat(v): its shortest decimal form, null when not finite
  void Double(double v);  // as the library writes a double, null when not finite
  void Bool(bool v) { Raw(v ? "true" : "false"); }
  void Null() { Raw("null"); }
  void Floats(const std::vector<float>& values);
  // a value already in JSON form, such as a name made by String once
  void Raw(std::string_view json);

  // the text since the start or the last Clear
  std::string_view text() const { return {buffer_.get(), size_}; }
  // forgets the text (once it went out), keeping the place in the document
  void Clear() { size_ = 0; }

  // text as a JSON string in quotes, escaped as the library escapes it (bytes that are not UTF-8
  // replaced by U+FFFD)
  static std::string String(const std::string& text);

 private:
  // room for n more bytes at the end of the text; WroteUpTo(end) keeps those written there
  char* Room(size_t n);
  void WroteUpTo(const char* end) { size_ = static_cast<size_t>(end - buffer_.get()); }
  // room for a value or member of at most n bytes, after its separator; returns where it goes
  char* Value(size_t n) { return Next(Room(NextBytes() + n)); }
  // the longest text a number takes (the library's double, WriteJsonFloat)
  static constexpr size_t kLongestNumber = 32;
  void Open(char bracket);
  // the separator and line break before a value or member, in the room at out; returns its end
  char* Next(char* out);
  // a line break and the indent of the current depth (in the one-line form nothing), after a
  // comma or not
  char* Break(char* out, bool comma) const;
  // the most bytes Next writes, with 8 of slack for Break's last spaces
  size_t NextBytes() const { return 10 + static_cast<size_t>(indent_ > 0 ? indent_ * depth_ : 0); }

  std::unique_ptr<char[]> buffer_;  // capacity_ bytes, the first size_ of them text
  size_t capacity_ = 0;
  size_t size_ = 0;
  int indent_;
  int depth_;
  struct Level {
    char closer;   // } or ]
    bool written;  // whether it holds a member or element yet
  };
  std::vector<Level> open_;
  bool afterKey_ = false;
};

}  // namespace rerez::tool
