// phoneme_classes.h: the consonant classes a profile may hold besides its vowels.
//
// Each is a phoneme of the profile like a vowel, recorded sustained (scripts/make-vowel-set.sh --consonants).
// Their frames stay out of the statistics a voice is standardised by: in speech the voiced frames
// are mostly vowels, so the statistics of a line are those of its vowels.
#pragma once

#include <string>

namespace rerez::tool {

inline constexpr const char* kClosedLipsPhoneme = "M";  // m, b, p: lips pressed together
inline constexpr const char* kLipTeethPhoneme = "F";    // f, v: lower lip to the upper teeth
inline constexpr const char* kTeethPhoneme = "S";       // s, z, sh: teeth together, lips apart

inline bool IsConsonantClass(const std::string& phoneme) {
  return phoneme == kClosedLipsPhoneme || phoneme == kLipTeethPhoneme || phoneme == kTeethPhoneme;
}

}  // namespace rerez::tool
