// live_command.cpp: rerez live, lip-sync of a capture device or a stream as it arrives.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tools/rerez/commands.h"
#include "tools/rerez/common/build_option.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/lipsync/analysis_options.h"
#include "tools/rerez/lipsync/lipsync_analysis.h"
#include "tools/rerez/sound/file_source.h"
#include "tools/rerez/sound/live_drivers.h"
#include "tools/rerez/sound/mixer_rate.h"
#include "tools/rerez/sound/mixer_rate_source.h"
#include "tools/rerez/sound/pcm_stream.h"

namespace rerez::tool {
namespace {

// a capture period: what the device hands over at a time, well under a frame
constexpr double kCapturePeriod = 0.005;
constexpr int32_t kMaxChannels = 32;

// What the command line sets. The initial values are also the defaults that the help shows, and
// app is kept so that CheckUsage can ask whether an option was given at all.
struct LiveOptions {
  std::string input;  // empty: the device; "-": raw PCM on standard input; else a sound file
  std::string device;
  bool listDevices = false;
  std::string format = "s16le";
  int32_t rate = 48000;
  int32_t channels = 1;
  bool realtime = false;
  std::string profile;
  OscOptions osc;
  VmcOptions vmc;
  bool noJson = false;
  std::string normalize;  // empty: the one the profile was made for
  std::string merge = TemplateMergeName(kDefaultMerge);
  LiveAnalysisOptions analysis;
  LiveOutputOptions output;
  AnalysisSettings settings;
  std::string compare = "cosine";
  BuildOption build;
  CLI::App* app = nullptr;
};

// One device per line, its name before a tab, so that the name can be cut out and given to
// --device.
int ListDevices() {
  for (const CaptureDevice& d : ListCaptureDevices())
    std::printf("%s\t%s%s\n", d.name.c_str(), d.description.c_str(), d.isDefault ? " (default)" : "");
  return 0;
}

// Refuses combinations that the parser's checks of single options can't judge, since they depend
// on the kind of input or on another option's value. Runs before the profile is read or an input
// opened.
void CheckUsage(const LiveOptions& o) {
  const bool device = o.input.empty(), raw = o.input == "-";
  // Counts occurrences instead of comparing values, so that an explicit --rate 48000 with a sound
  // file is refused too, though it equals the default.
  const bool layoutGiven = o.app->count("--format") + o.app->count("--rate") + o.app->count("--channels") > 0;
  if (!device && !o.device.empty()) throw UsageError("--device: not with --input, which reads a stream instead");
  if (!device && !raw && layoutGiven)
    throw UsageError("--format, --rate and --channels describe raw input (--input -) or the device, not a sound file");
  // --rate and --channels stay allowed here, as they also shape the capture.
  if (device && o.app->count("--format") > 0) throw UsageError("--format: the device is always read as floats");
  if (o.realtime && (device || raw))
    throw UsageError("--realtime: only for a sound file (standard input and the device arrive at their own pace)");
  // Both bounds are inclusive: with --target-rate 16000, a rate of 8000 is refused and 16000 is
  // accepted.
  if (o.rate < o.settings.targetSampleRate || o.rate > kMaxSampleRate)
    throw UsageError("--rate " + std::to_string(o.rate) + ": must be from the analysis rate (--target-rate " +
                     std::to_string(o.settings.targetSampleRate) + ") to " + std::to_string(kMaxSampleRate) + " Hz");
  if (o.channels < 1 || o.channels > kMaxChannels)
    throw UsageError("--channels " + std::to_string(o.channels) + ": must be from 1 to " + std::to_string(kMaxChannels));
  if (o.noJson && o.osc.target.empty() && o.vmc.target.empty())
    throw UsageError("--no-json: without --osc or --vmc nothing would come out");
  // The naming has a default, so only the count shows that it was asked for.
  if (o.app->count("--vmc-names") > 0 && o.vmc.target.empty()) throw UsageError("--vmc-names: only with --vmc");
}

// Checks the options, then builds the senders, the input, the analysis and the output, and lets
// one driver run until the end. The locals are destroyed in reverse order, so output goes first
// and sends its closing frame while the objects made before it still exist.
int RunLive(LiveOptions& o) {
  if (o.listDevices) return ListDevices();
  o.settings.compareMethod = CompareMethodFromName(o.compare);
  ValidateSettings(o.settings);
  CheckUsage(o);
  const host::Build build = o.build.Get();
  // Must outlive analysis: the request carries only a pointer to it, and LiveAnalysis holds a
  // Profile by reference.
  const Profile profile = ReadChosenProfile(o.profile);
  CheckProfileSettings(profile, o.profile, o.settings);
  // Keeps the profile's order. LiveOutput finds a frame's best phoneme by its index in this list,
  // so both senders and the output get the same one.
  std::vector<std::string> phonemes;
  for (const PhonemeProfile& p : profile.phonemes) phonemes.push_back(p.name);
  // the receivers' names are resolved before anything is captured
  std::unique_ptr<OscSender> osc;
  if (!o.osc.target.empty()) osc = std::make_unique<OscSender>(o.osc, phonemes);
  std::unique_ptr<VmcSender> vmc;
  if (!o.vmc.target.empty()) vmc = std::make_unique<VmcSender>(o.vmc, phonemes);
  o.output.json = !o.noJson;

  // before any thread starts, so that only this one takes SIGINT and SIGTERM
  StopSignals stop;
  // Exactly one of capture and source gets set, and that choice picks the driver at the end.
  std::unique_ptr<PulseCapture> capture;
  std::unique_ptr<SampleSource> source;
  // as analyze does, sound above the mixer's rate is brought down to it (the server converts the
  // device's), since the job's ring would hold too little of it
  int32_t sampleRate = MixerRate(o.rate, o.settings.targetSampleRate);
  // The device is asked for the lowered rate directly: --rate 96000 with --target-rate 16000
  // captures at 48000.
  if (o.input.empty()) {
    capture = std::make_unique<PulseCapture>(o.device, sampleRate, o.channels, kCapturePeriod);
  } else {
    if (o.input == "-")
      source = std::make_unique<PcmStream>(STDIN_FILENO, PcmLayout{PcmFormatFromName(o.format), o.rate, o.channels});
    else
      source = std::make_unique<FileSource>(o.input, o.realtime);
    // With --target-rate 16000, a stream of 96000 Hz is wrapped and comes out at 48000 Hz, while
    // one of 44100 Hz is read as it is. The wrapper takes over the source it reads from.
    if (MixerRate(source->sampleRate(), o.settings.targetSampleRate) < source->sampleRate())
      source = std::make_unique<MixerRateSource>(std::move(source), o.settings.targetSampleRate);
    // Asked after the wrapping, since the analysis must be told the rate of the samples that reach
    // the ring.
    sampleRate = source->sampleRate();
  }
  host::Host::Options serial;
  serial.workerCount = 1;
  host::Host host(serial);
  AnalysisRequest request;
  request.settings = o.settings;
  request.profile = &profile;
  request.normalize = o.normalize.empty() ? profile.normalize : NormalizationFromName(o.normalize);
  request.merge = TemplateMergeFromName(o.merge);
  request.build = build;
  LiveAnalysis analysis(host, request, sampleRate, o.input.empty() ? o.device : o.input, o.analysis);
  // A sender that was not asked for is null here, which LiveOutput takes as an output that is off.
  LiveOutput output(o.output, o.settings.frameRate, phonemes, std::move(osc), std::move(vmc));
  if (capture) RunDevice(*capture, sampleRate, o.settings, analysis, output, stop);
  else RunStream(*source, o.settings, analysis, output, stop);
  return 0;
}

}  // namespace

// Binds the options to the fields of one shared LiveOptions. The parser fills them after this
// function has returned, and the action reads them later still, so the action's copy of the
// pointer is what keeps the object alive.
Command AddLiveCommand(CLI::App& app) {
  auto o = std::make_shared<LiveOptions>();
  CLI::App* a = app.add_subcommand("live", "Lip-sync of a capture device or a stream as it arrives, out as JSON lines, OSC and VMC");
  o->app = a;
  a->add_option("-i,--input", o->input, "'-' for raw PCM on standard input, or a sound file; default: the capture device");
  a->add_option("-d,--device", o->device, "Capture device (see --list-devices); default: the sound server's default");
  a->add_flag("--list-devices", o->listDevices, "List the capture devices and stop");
  // The check at parsing leaves only these two names for PcmFormatFromName.
  a->add_option("--format", o->format, "Raw input's samples: s16le or f32le")->check(CLI::IsMember({"s16le", "f32le"}))->capture_default_str();
  // Its range is left to CheckUsage, as the lower bound is the analysis rate, itself an option.
  a->add_option("--rate", o->rate, "Sample rate of raw input or of the capture, Hz")->capture_default_str();
  a->add_option("--channels", o->channels, "Channels of raw input or of the capture (mixed to mono)")->capture_default_str();
  a->add_flag("--realtime", o->realtime, "Play a sound file in real time rather than as fast as it goes");
  AddProfileOption(a, o->profile, "Phoneme profile made by calibrate");
  a->add_option("--osc", o->osc.target, "Send OSC messages over UDP to HOST:PORT");
  a->add_option("--osc-phoneme-address", o->osc.phonemeAddress, "OSC address of each phoneme's value; {phoneme} is its name")
      ->capture_default_str();
  a->add_option("--osc-volume-address", o->osc.volumeAddress, "OSC address of the volume")->capture_default_str();
  a->add_flag("--osc-bundle", o->osc.bundle, "Send each frame's messages as one OSC bundle");
  a->add_option("--vmc", o->vmc.target,
                "Send the scores as blend shapes over the VMC protocol (OSC over UDP, as avatar apps take them) to "
                "HOST:PORT, their usual port 39539");
  a->add_option("--vmc-names", o->vmc.names,
                "Blend shape names: vrm0 (A I U E O), vrm1 (aa ih ou ee oh) or profile (the profile's phoneme names); "
                "under vrm0 and vrm1 the phonemes without a mouth preset (the default profile's M F S) are not sent")
      ->check(CLI::IsMember(VmcNamings()))
      ->capture_default_str();
  a->add_flag("--no-json", o->noJson, "No JSON lines on standard output (with --osc or --vmc)");
  a->add_flag("--mfcc", o->output.mfcc, "Include the coefficients in each JSON line");
  a->add_option("--smooth", o->output.smooth, "Time constant in seconds of a follower on each score, 0 = none")
      ->check(CLI::Range(0.0, 60.0))
      ->capture_default_str();
  a->add_flag("--scale-by-volume", o->output.scaleByVolume, "Scale the scores by the frame's level (its volume over the running loudest)");
  AddNormalizeOption(a, o->normalize, "the profile's own, standardised by the speech's running statistics for speech");
  a->add_option("--speech-memory", o->analysis.speechMemory,
                "Seconds of voiced frames the running statistics of --normalize speech hold (older ones fade)")
      ->check(CLI::Range(0.1, 3600.0))
      ->capture_default_str();
  AddMergeOption(a, o->merge);
  AddVoicedLevelOption(a, o->analysis.voicedLevel);
  a->add_option("--voiced-floor", o->analysis.voicedFloor, "Volume below which no frame is voiced (root mean square, full scale 1)")
      ->check(CLI::Range(0.0, 1.0))
      ->capture_default_str();
  a->add_option("--loudness-window", o->analysis.loudnessWindow, "Seconds over which the loudest frame is taken for --voiced-level")
      ->check(CLI::Range(0.01, 3600.0))
      ->capture_default_str();
  // The compare method is bound as text, and RunLive converts it before it validates the settings.
  AddSettingsOptions(a, o->settings, &o->compare);
  o->build.Add(a);
  return {a, [o] { return RunLive(*o); }};
}

}  // namespace rerez::tool
