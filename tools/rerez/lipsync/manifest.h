// manifest.h: labelled recordings listed in a CSV file, for calibrate and evaluate.
//
// The first line names the columns, "file", "phoneme" and "voice" in any order; every other line
// that is not blank is one recording: its sound file (a relative path is relative to the
// manifest's folder), the phoneme it holds and a label of the voice that speaks it:
//   file,phoneme,voice
//   takes/kenji_a.wav,A,kenji
#pragma once

#include <string>
#include <vector>

namespace rerez::tool {

struct ManifestEntry {
  std::string file;
  std::string phoneme;
  std::string voice;
  int line = 0;  // in the manifest
};

// Every entry; a ToolError "MANIFEST:LINE: ..." names the line of a file that does not exist, an
// empty or non-UTF-8 phoneme or voice, a row with too few or too many cells or a malformed
// header; a manifest without entries is an error too.
std::vector<ManifestEntry> ReadManifest(const std::string& path);

}  // namespace rerez::tool
