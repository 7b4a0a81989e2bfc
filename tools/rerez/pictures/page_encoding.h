// page_encoding.h: what a self-contained page embeds: the sound as a WAV data URL, JSON that is
// safe inside a script element, text safe inside HTML.
#pragma once

#include <string>

#include "tools/rerez/sound/audio_input.h"

namespace rerez::tool {

// "data:audio/wav;base64,..." of the samples as 16-bit PCM at their own rate
std::string WavDataUrl(const MonoAudio& audio);
std::string Base64(const std::string& bytes);
// text with <, >, & and " as entities
std::string HtmlText(const std::string& text);
// JSON text with "</" written "<\/", so a script element holding it cannot be closed by it
std::string ScriptSafeJson(const std::string& json);

}  // namespace rerez::tool
