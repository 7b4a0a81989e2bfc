// json_float_text.h: a float's JSON text as timelines and profiles have always written it.
#pragma once

namespace rerez::tool {

// Writes at out (32 bytes are enough) the text the JSON library writes for JsonFloat(v): the
// double nearest v's shortest text in the library's own shortest form ("0.1", "1.0", "1e-05",
// "-0.0", some subnormals with 17 digits), or null when v is not finite; returns the end.
char* WriteJsonFloat(float v, char* out);

}  // namespace rerez::tool
