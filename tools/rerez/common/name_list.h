// name_list.h: lists of names in first-seen order (phonemes, voices).
#pragma once

#include <string>
#include <vector>

namespace rerez::tool {

// the index of name in names, appended when it is new
size_t IndexOfName(std::vector<std::string>& names, const std::string& name);
// "A, I, U"
std::string JoinNames(const std::vector<std::string>& names);

}  // namespace rerez::tool
