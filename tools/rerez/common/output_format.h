// output_format.h: what an output's name says it holds, by its extension, and the form a command
// writes there.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rerez::tool {

// the path's extension in lower case, with its dot: ".png"; "" when it has none
std::string Extension(const std::string& path);

// One form of output a command can write.
struct OutputForm {
  std::string writer;     // what asks for it, for messages: "--csv", "--cues tsv"; the command for its default
  std::string extension;  // of its files: ".csv"
};

// The form (an index into forms) a command writes to path, which option (-o) names: asked (the one
// the options chose) when given, else the first form whose extension path has, else forms[0], the
// default. Only .csv, .tsv, .json, .xml, .dat, .html (or .htm), .png (or .apng) and .svg say what
// a file holds (in any case); "-" (standard output), an existing directory and other names say
// nothing. A UsageError
// "WRITER writes KIND but OPTION 'PATH' names a KIND file" when path's extension names another kind
// than the chosen form's; an empty option leaves it out.
size_t ChooseOutputForm(const std::vector<OutputForm>& forms, std::optional<size_t> asked, const std::string& option,
                        const std::string& path);
// the same for a command of one form
inline void CheckOutputForm(const OutputForm& form, const std::string& option, const std::string& path) {
  ChooseOutputForm({form}, 0, option, path);
}

}  // namespace rerez::tool
