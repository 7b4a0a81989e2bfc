// name_list.cpp: finding and joining names.
#include "tools/rerez/common/name_list.h"

namespace rerez::tool {

// Looks a name up by linear search and joins lists with commas; an unknown name goes at the end,
// so indices returned earlier stay valid.
size_t IndexOfName(std::vector<std::string>& names, const std::string& name) {
  size_t i = 0;
  while (i < names.size() && names[i] != name) ++i;
  if (i == names.size()) names.push_back(name);
  return i;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  return list;
}

}  // namespace rerez::tool
