// live_drivers.h: the two clocks of live analysis.
//
// A stream (standard input, a file) runs a frame as soon as the samples up to its end have
// arrived, so frames fall on the samples of `rerez analyze` however the stream is cut into reads.
// A capture device fills the ring from its own thread, as an engine's audio callback does, and the
// job runs once per frame on a steady clock in the calling thread.
#pragma once

#include "tools/rerez/lipsync/analysis_settings.h"
#include "tools/rerez/sound/live_analysis.h"
#include "tools/rerez/sound/live_output.h"
#include "tools/rerez/sound/pulse_capture.h"
#include "tools/rerez/sound/sample_source.h"
#include "tools/rerez/sound/stop_signals.h"

namespace rerez::tool {

// Until the end of the stream (then a last frame holds the samples since the previous one, as in
// analyze) or a stop signal.
void RunStream(SampleSource& source, const AnalysisSettings& settings, LiveAnalysis& analysis, LiveOutput& output,
               StopSignals& stop);

// Until a stop signal; DeviceLost when the device goes away, after the capture thread ended.
void RunDevice(PulseCapture& capture, int32_t sampleRate, const AnalysisSettings& settings, LiveAnalysis& analysis,
               LiveOutput& output, StopSignals& stop);

}  // namespace rerez::tool
