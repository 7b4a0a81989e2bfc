// speech_normalisation.h: scoring standardised by the speech itself.
//
// The job standardises the current coefficients and every template with the same means and
// deviations. Handing it the speech's own statistics, and each template moved from the profile's
// space into the speech's (t' = speechMean + speechDeviation * (t - profileMean) / profileDeviation),
// compares the speaker's standardised coefficients with the profile's standardised templates: a
// voice darker or brighter than the calibration voices, or a microphone's colouring, shifts its
// means and deviations and cancels out. The offline analysis gathers the statistics in a first pass
// over the voiced frames; a live input can gather them as it goes (CoefficientStatistics::Fade).
#pragma once

#include "tools/rerez/lipsync/coefficient_statistics.h"
#include "tools/rerez/lipsync/template_scoring.h"

namespace rerez::tool {

// The profile's statistics count as this many voiced frames of the speech (a second at 60 frames
// per second): a short line leans on them, a long one is standardised by itself. The weight is
// measured in tools/README.md (files of one vowel against whole voices left out).
inline constexpr double kProfilePriorFrames = 60;

// The job's inputs for speech with these statistics: its means and deviations, blended with the
// profile's by weight (kProfilePriorFrames for the profile's), and the templates moved into them.
JobScoring SpeechScoring(const Profile& profile, const CoefficientStatistics& speech);

}  // namespace rerez::tool
