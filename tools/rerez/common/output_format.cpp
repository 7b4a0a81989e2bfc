// output_format.cpp: the kinds of file an extension names, and the choice of a command's form.
#include "tools/rerez/common/output_format.h"

#include <cctype>
#include <filesystem>

#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {

std::string Extension(const std::string& path) {
  std::string e = std::filesystem::path(path).extension().string();
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

namespace {

struct FileKind {
  const char* extension;
  const char* name;     // "XML"
  const char* article;  // "an"
};

// the kinds of file the tool writes
constexpr FileKind kKinds[] = {{".csv", "CSV", "a"},   {".tsv", "TSV", "a"},   {".json", "JSON", "a"}, {".xml", "XML", "an"},
                               {".dat", "DAT", "a"},   {".html", "HTML", "an"}, {".png", "PNG", "a"},  {".svg", "SVG", "an"}};

const FileKind* KindOfExtension(const std::string& extension) {
  for (const FileKind& k : kKinds)
    if (extension == k.extension) return &k;
  return nullptr;
}

// the kind path names; null for standard output, a directory, or an extension of no kind
const FileKind* KindOfName(const std::string& path) {
  std::error_code error;
  if (path == "-" || std::filesystem::is_directory(path, error)) return nullptr;
  return KindOfExtension(Extension(path));
}

}  // namespace

size_t ChooseOutputForm(const std::vector<OutputForm>& forms, std::optional<size_t> asked, const std::string& option,
                        const std::string& path) {
  const FileKind* named = KindOfName(path);
  if (named == nullptr) return asked.value_or(0);
  size_t form = 0;
  if (asked) {
    form = *asked;
  } else {
    while (form < forms.size() && forms[form].extension != named->extension) ++form;
    if (form == forms.size()) form = 0;
  }
  if (forms[form].extension != named->extension) {
    const FileKind* written = KindOfExtension(forms[form].extension);
    throw UsageError(forms[form].writer + " writes " + (written != nullptr ? written->name : forms[form].extension) + " but " +
                     (option.empty() ? "" : option + " ") + "'" + path + "' names " + named->article + " " + named->name +
                     " file");
  }
  return form;
}

}  // namespace rerez::tool
