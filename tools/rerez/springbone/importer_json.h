// importer_json.h: a glTF file's JSON read as the importer reads it, so that what is checked in it is
// what the importer will follow.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace rerez::tool {

// The text of a file that holds a JSON object, as a glTF file does (the importer reads one as glTF
// under any name), nothing for any other file. One of more than 64 MiB is a ToolError "'PATH':
// more than 64 MiB; no glTF JSON is that large".
std::optional<std::string> ReadJsonText(const std::string& path);

// values nested deeper than this are refused: the importer reads JSON by recursion and runs out of
// stack on far less than a file can hold, where a glTF file nests a few levels
inline constexpr size_t kMaxJsonDepth = 256;

// The JSON value the importer would read from this text, nothing where it reads none, with why in
// *why (the parser's line and column): a syntax error, or values nested deeper than kMaxJsonDepth.
// The importer stops at the first zero byte, takes bytes that are not UTF-8 into its strings as
// they are (here each is a '?'), and of a key named twice in one object keeps the first.
std::optional<nlohmann::json> ParseLikeImporter(std::string_view text, std::string* why = nullptr);

}  // namespace rerez::tool
