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
  const char* other;    // another extension of the kind, "" when none: ".htm" beside ".html"
  const char* name;     // "XML"
  const char* article;  // "an"
};

// the kinds of file the tool writes; an animated PNG, which springbone's --animation writes as
// .png or .apng, is a PNG
constexpr FileKind kKinds[] = {{".csv", "", "CSV", "a"},       {".tsv", "", "TSV", "a"},     {".json", "", "JSON", "a"},
                               {".xml", "", "XML", "an"},      {".dat", "", "DAT", "a"},     {".html", ".htm", "HTML", "an"},
                               {".png", ".apng", "PNG", "a"},  {".svg", "", "SVG", "an"}};

const FileKind* KindOfExtension(const std::string& extension) {
  for (const FileKind& k : kKinds)
    if (extension == k.extension || (*k.other != '\0' && extension == k.other)) return &k;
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
    while (form < forms.size() && KindOfExtension(forms[form].extension) != named) ++form;
    if (form == forms.size()) form = 0;
  }
  const FileKind* written = KindOfExtension(forms[form].extension);
  if (written != named) {
    throw UsageError(forms[form].writer + " writes " + (written != nullptr ? written->name : forms[form].extension) + " but " +
                     (option.empty() ? "" : option + " ") + "'" + path + "' names " + named->article + " " + named->name +
                     " file");
  }
  return form;
}

}  // namespace rerez::tool
