// xml_cues.cpp: cues as an XML document of metadata and mouth cues.
#include <ostream>

#include "tools/rerez/common/text_cells.h"
#include "tools/rerez/common/utf8_text.h"
#include "tools/rerez/cues/cue_writers.h"

namespace rerez::tool {
namespace {

// text for an element or an attribute, in ASCII: markup characters and everything past ASCII as
// character references; control characters, which XML 1.0 cannot hold, as U+FFFD
std::string XmlText(const std::string& text) {
  std::string escaped;
  for (char32_t c : DecodeUtf8(text)) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') c = U'\uFFFD';
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default:
        if (c < 0x7F && c >= 0x20) escaped += static_cast<char>(c);
        else escaped += "&#" + std::to_string(static_cast<uint32_t>(c)) + ";";
    }
  }
  return escaped;
}

}  // namespace

void WriteCuesXml(const CueTrack& track, std::ostream& out) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cues>\n  <metadata>\n    <soundFile>" << XmlText(track.source)
      << "</soundFile>\n    <duration>" << FixedText(track.duration, 2) << "</duration>\n    <fps>" << FloatText(static_cast<float>(track.fps))
      << "</fps>\n  </metadata>\n  <mouthCues>\n";
  for (const MouthCue& c : track.cues)
    out << "    <mouthCue start=\"" << FixedText(c.start, 2) << "\" end=\"" << FixedText(c.end, 2) << "\">"
        << XmlText(track.ShapeName(c)) << "</mouthCue>\n";
  out << "  </mouthCues>\n</cues>\n";
}

}  // namespace rerez::tool
