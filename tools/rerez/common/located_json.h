// located_json.h: JSON files read with the line of every value kept.
//
// An error in a profile or a scene then names the file, the line and the field.
#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <unordered_map>
#include <memory>
#include <string>

#include "rerez/rerez.h"

namespace rerez::tool {

struct LocatedDocument {
  std::string fileName;
  nlohmann::json root;
  std::unordered_map<std::string, int> lines;  // field path ("chains[0].joints") -> line of its value
};

// Parses text (RFC 8259 JSON, duplicate keys refused); a syntax error is a ToolError
// "FILE:LINE: ...". ReadLocatedJson reads the file first; a missing file is a ToolError naming it.
std::shared_ptr<const LocatedDocument> ParseLocatedJson(const std::string& text, const std::string& fileName);
std::shared_ptr<const LocatedDocument> ReadLocatedJson(const std::string& path);

// whether text is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF)
bool IsUtf8(const std::string& text);

// One value of a document with its field path. Every accessor that finds the value missing or of
// the wrong kind throws a ToolError "FILE:LINE: field PATH: what was expected".
class JsonField {
 public:
  explicit JsonField(std::shared_ptr<const LocatedDocument> document);

  const std::string& path() const { return path_; }
  const std::string& fileName() const { return document_->fileName; }
  const nlohmann::json& value() const { return *value_; }
  int line() const;

  bool Has(const std::string& name) const;
  JsonField operator[](const std::string& name) const;  // required member of an object
  JsonField operator[](size_t index) const;             // element of an array
  size_t size() const;                                  // elements of an array (must be one)
  // every member of the object is one of these names
  void OnlyFields(std::initializer_list<const char*> names) const;

  double Number() const;
  float Float() const;
  int32_t Int(int32_t min, int32_t max) const;  // a whole number in [min, max]
  float PositiveFloat() const;                  // finite and above 0
  float NonNegativeFloat() const;               // finite and 0 or more
  std::string String() const;                   // non-empty
  bool Bool() const;
  float3 Float3() const;                        // [x, y, z]
  quaternion Quaternion() const;                // [x, y, z, w], normalised; not zero

  [[noreturn]] void Fail(const std::string& what) const;

 private:
  JsonField(std::shared_ptr<const LocatedDocument> document, const nlohmann::json* value, std::string path);
  std::shared_ptr<const LocatedDocument> document_;
  const nlohmann::json* value_;
  std::string path_;
};

}  // namespace rerez::tool
