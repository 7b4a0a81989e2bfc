// live_test.cpp: rerez live fed through standard input, a file and a real sound server, heard by
// liblo's oscdump; and its voicing and smoothing parts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <thread>

#include "tests/support/float_compare.h"
#include "tests/tools/child_process.h"
#include "tests/tools/sound_server.h"
#include "tests/tools/tool_runner.h"
#include "tools/rerez/sound/running_voicing.h"
#include "tools/rerez/sound/value_follower.h"

namespace rerez::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs the live command as a child process and checks what it prints, what it sends as OSC and VMC
// messages, and how it ends. Tests write their sound into the test directory, hand it over by
// file, standard input or a sound server, and parse standard output as one JSON object per line.
// The OSC and VMC tests start their receivers before the tool, then compare the received messages,
// in order, with those lines. The analyze command serves as the reference for the frames
// themselves. The last tests call the value follower and the running voicing directly, without a
// process.
std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// the sample sentence's 16-bit samples
std::vector<int16_t> SentenceSamples() {
  // Zeroed because libsndfile expects the format field to be 0 when a file is opened for reading.
  SF_INFO info{};
  SNDFILE* file = sf_open(SampleFile("sample_sentence.flac").c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr);
  std::vector<int16_t> samples(static_cast<size_t>(info.frames * info.channels));
  sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

// The values must make whole frames: 9600 values in 2 channels are written as 4800 frames. The
// function returns void because ASSERT_NE leaves it with a plain return.
void WriteWav16(const fs::path& path, const std::vector<int16_t>& interleaved, int rate, int channels) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  sf_writef_short(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / static_cast<size_t>(channels)));
  sf_close(file);
}

// raw little-endian PCM of the samples: as they are, or as floats of full scale 1
std::string RawPcm(const std::vector<int16_t>& samples, bool floats) {
  std::string bytes;
  for (int16_t s : samples) {
    if (floats) {
      // Dividing by 32768 maps the lowest sample to exactly -1, and as it is a power of two, the
      // float holds each result without rounding.
      const float f = static_cast<float>(s) / 32768.0f;
      bytes.append(reinterpret_cast<const char*>(&f), sizeof f);
    } else {
      bytes.append(reinterpret_cast<const char*>(&s), sizeof s);
    }
  }
  return bytes;
}

// A sine of peak 12000, a little over a third of full scale, so that rounding cannot leave the
// 16-bit range. Half a second at 48000 Hz gives 24000 samples, the first of them 0.
std::vector<int16_t> Tone16(double hertz, double seconds, int rate) {
  std::vector<int16_t> samples;
  for (int i = 0; i < static_cast<int>(seconds * rate); ++i)
    samples.push_back(static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * hertz * i / rate))));
  return samples;
}

// Names the suite and is the common base of the fixtures below; the directory and the helpers that
// run the tool come from ToolTest.
class Live : public ToolTest {};

// One layout of raw input. Rate and channels also describe the WAV file that analyze reads, so
// both commands get the same sound.
struct StdinCase {
  const char* name;
  const char* format;
  int rate;
  int channels;
  int partialBytes;       // bytes of a sample cut short at the end
};

// Each remainder is shorter than one frame of its layout: 1 of 2 bytes, 5 of 8 and 3 of 4. The two
// stereo ones hold a whole sample of the first channel and a single byte of the second.
const StdinCase kStdinCases[] = {
    {"S16MonoAt48k", "s16le", 48000, 1, 1},
    {"F32StereoAt44k", "f32le", 44100, 2, 5},
    // above the mixer's rate the sound is brought down to it first, as analyze brings it
    {"S16StereoAt96k", "s16le", 96000, 2, 3},
};

class LiveStdin : public Live, public ::testing::WithParamInterface<StdinCase> {};

// What analyze finds in a WAV file is the reference; live gets the same samples as raw bytes, and
// at the end as that WAV file. Volume, phoneme and scores must be equal, times may differ by
// rounding only, and voicing has to agree in nine frames of ten.
TEST_P(LiveStdin, GivesTheFramesOfAnalyzeOnTheSameSamples) {
  const StdinCase& c = GetParam();
  const std::vector<int16_t> sentence = SentenceSamples();
  // The sentence's samples are taken over unchanged for each rate, not resampled. That may shift
  // its pitch, but both commands hear the same shift.
  std::vector<int16_t> interleaved;
  for (size_t i = 0; i < sentence.size(); ++i) {
    interleaved.push_back(sentence[i]);
    // the second channel lags by 100 samples, so the mix is another sound than either
    if (c.channels == 2) interleaved.push_back(i >= 100 ? sentence[i - 100] : 0);
  }
  WriteWav16(Path("sentence.wav"), interleaved, c.rate, c.channels);
  // The remainder goes only into the raw stream; the WAV file ends with a whole frame.
  WriteText(Path("sentence.raw"), RawPcm(interleaved, std::string(c.format) == "f32le") + std::string(static_cast<size_t>(c.partialBytes), '\x7f'));

  // the profile's standardisation and no loudness ceilings: speech normalisation and the ceilings
  // differ by design (running statistics against the whole file's, below)
  nlohmann::json profile = nlohmann::json::parse(ReadText(SampleFile("default_profile.json")));
  for (nlohmann::json& phoneme : profile["phonemes"]) phoneme.erase("loudest");
  WriteText(Path("profile.json"), profile.dump());
  ToolResult r = Run({"analyze", "sentence.wav", "-o", "timeline.json", "--normalize", "profile", "-p", "profile.json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json frames = nlohmann::json::parse(ReadText(Path("timeline.json")))["frames"];
  r = Run({"live", "--input", "-", "--format", c.format, "--rate", std::to_string(c.rate), "--channels", std::to_string(c.channels),
           "--normalize", "profile", "-p", "profile.json"},
          Path("sentence.raw"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "") << "no meter when standard error is not a terminal";
  const std::vector<nlohmann::json> lines = JsonLines(r.out);
  // This has to stop the test when it fails, since the loop below indexes both lists with the same
  // i.
  ASSERT_EQ(lines.size(), frames.size()) << "the partial sample at the end makes no frame of its own";
  int voicedAlike = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(Near(lines[i]["time"].get<double>(), frames[i]["time"].get<double>(), 1e-12)) << i;
    EXPECT_EQ(lines[i]["volume"], frames[i]["volume"]) << i;
    EXPECT_EQ(lines[i]["phoneme"], frames[i]["phoneme"]) << i;
    EXPECT_EQ(lines[i]["scores"], frames[i]["scores"]) << i;
    voicedAlike += lines[i]["voiced"] == frames[i]["voiced"];
  }
  // the running loudest frame is not the whole file's, so voicing may differ now and then
  EXPECT_GE(voicedAlike * 10, static_cast<int>(lines.size()) * 9);

  // the same samples from the file give the same lines
  const ToolResult file = Run({"live", "--input", "sentence.wav", "--normalize", "profile", "-p", "profile.json"});
  ASSERT_EQ(file.exitCode, 0) << file.err;
  // Compared as text, so the printed digits must agree too, not just the parsed values.
  EXPECT_EQ(file.out, r.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveStdin, ::testing::ValuesIn(kStdinCases), CaseName());

// The sentence twice through a high-pass filter, a microphone's colouring the profile never heard:
// by the second time, the running speech statistics score it nearly as the whole file's do, and
// far closer than the profile's statistics alone.
TEST_F(Live, RunningSpeechStatisticsApproachTheWholeFilesOnes) {
  std::vector<int16_t> sentence = SentenceSamples();
  // The copy is needed because inserting a vector's own range into itself would read through
  // iterators that its growth makes invalid.
  const std::vector<int16_t> once = sentence;
  sentence.insert(sentence.end(), once.begin(), once.end());
  // two one-pole high-pass stages at 800 Hz
  const double a = 1.0 / (1.0 + 2 * M_PI * 800 / 48000);
  std::vector<double> x(sentence.begin(), sentence.end());
  for (int stage = 0; stage < 2; ++stage) {
    double previousIn = 0, previousOut = 0;
    for (double& v : x) {
      // With a about 0.905, a constant input fades by that factor from sample to sample, while
      // quick changes pass nearly whole.
      const double out = a * (previousOut + v - previousIn);
      // The input is kept before v is overwritten, because the next sample needs the unfiltered
      // value of this stage.
      previousIn = v;
      v = previousOut = out;
    }
  }
  // A difference of neighbouring samples can exceed the 16-bit range, and a cast would not keep
  // such a value, so it is clamped before rounding.
  for (size_t i = 0; i < x.size(); ++i) sentence[i] = static_cast<int16_t>(std::lround(std::clamp(x[i], -32768.0, 32767.0)));
  WriteWav16(Path("coloured.wav"), sentence, 48000, 1);
  WriteText(Path("coloured.raw"), RawPcm(sentence, false));
  ToolResult r = Run({"analyze", "coloured.wav", "-o", "timeline.json", "--normalize", "speech"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json frames = nlohmann::json::parse(ReadText(Path("timeline.json")))["frames"];
  // Indices of frames in the second pass only, which leaves the first pass for the running
  // statistics to settle. Voicing is judged by analyze, so both live runs are measured on the same
  // frames.
  std::vector<size_t> secondHalf;
  for (size_t i = frames.size() / 2; i < frames.size(); ++i)
    if (frames[i]["voiced"].get<bool>()) secondHalf.push_back(i);
  // The size is a divisor below, and a share of nine in ten says little about a handful of frames.
  ASSERT_GT(secondHalf.size(), 30u);
  double distance[2] = {};
  int alike[2] = {};
  // Run 0 normalises by the profile alone and run 1 by the running speech statistics; the index
  // also selects the slot in distance and alike.
  for (int speech = 0; speech < 2; ++speech) {
    r = Run({"live", "-i", "-", "--normalize", speech ? "speech" : "profile"}, Path("coloured.raw"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<nlohmann::json> lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), frames.size());
    for (size_t i : secondHalf) {
      // Differences are summed over the phonemes and averaged over the frames: two scores off by
      // 0.1 and 0.3 in each frame give a distance of 0.4.
      for (size_t k = 0; k < frames[i]["scores"].size(); ++k)
        distance[speech] += std::abs(lines[i]["scores"][k].get<double>() - frames[i]["scores"][k].get<double>()) / secondHalf.size();
      alike[speech] += lines[i]["phoneme"] == frames[i]["phoneme"];
    }
  }
  // The bound is relative to the profile run, so it asks for a gain from the running statistics
  // rather than for a fixed closeness.
  EXPECT_LT(distance[1], 0.5 * distance[0]) << "mean score distance " << distance[1] << " (speech), " << distance[0] << " (profile)";
  // Nine tenths in whole numbers: of 40 frames, 36 must name the same phoneme.
  EXPECT_GE(alike[1] * 10, static_cast<int>(secondHalf.size()) * 9) << alike[1] << " of " << secondHalf.size();
}

// whether something is bound to the UDP port (the receiver is listening)
bool UdpPortTaken(int port) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The wildcard address collides with a receiver bound to all interfaces as well as with one
  // bound to a single IPv4 address.
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<uint16_t>(port));
  // A failed bind is read as a taken port. After a successful one, the socket must be closed
  // again, or the probe itself would keep the receiver from its port.
  const bool taken = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
  close(s);
  return taken;
}

// half a second at 48 kHz: a low tone, then a pause and a high one, so that scores and volume move
std::vector<int16_t> MovingTones() {
  std::vector<int16_t> samples = Tone16(300, 0.2, 48000);
  // 4800 zeros are 0.1 s; with 9600 samples of tone on either side that makes 24000, which the
  // tests count as 30 frames.
  samples.resize(samples.size() + 4800, 0);
  for (int16_t s : Tone16(2500, 0.2, 48000)) samples.push_back(s);
  return samples;
}

// liblo's oscdump on a free UDP port, printing line by line, once it listens
std::unique_ptr<ChildProcess> StartOscdump(const fs::path& dir, int& port) {
  port = FreeUdpPort();
  auto receiver = std::make_unique<ChildProcess>(std::vector<std::string>{"oscdump", "-L", std::to_string(port)}, dir);
  // A UDP receiver sends no sign of being ready, so the bound port has to serve as one. After ten
  // seconds the wait ends without an error, and the callers check that the process runs.
  for (auto until = Clock::now() + std::chrono::seconds(10); !UdpPortTaken(port) && Clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return receiver;
}

// what the receiver printed once it has printed lines lines (or ten seconds passed); it is stopped
std::string StopOscdumpAfter(ChildProcess& receiver, size_t lines) {
  // Newlines are counted, so a line that is only partly written does not count yet.
  auto received = [&] {
    const std::string text = receiver.out();
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  };
  for (auto until = Clock::now() + std::chrono::seconds(10); received() < lines && Clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The output is read again after the stop, so messages beyond the expected number are returned
  // too and the callers can notice them.
  receiver.Stop(SIGTERM);
  return receiver.out();
}

// One set of options with the messages it must lead to. The addresses are printf patterns, and
// bundle tells whether all messages of a frame must carry the same time tag.
struct OscCase {
  const char* name;
  std::vector<std::string> options;
  const char* phonemeAddress;  // with %s for the name
  const char* volumeAddress;
  bool bundle;
};

// No values are listed, because they are taken from the lines the run prints. In the second case,
// smoothing and scaling must therefore show in the JSON and in the messages alike.
const OscCase kOscCases[] = {
    {"DefaultAddresses", {}, "/rerez/phoneme/%s", "/rerez/volume", false},
    {"OwnAddressesInBundlesSmoothedAndScaled",
     {"--osc-phoneme-address", "/face/{phoneme}/weight", "--osc-volume-address", "/face/level", "--osc-bundle", "--smooth",
      "0.05", "--scale-by-volume"},
     "/face/%s/weight",
     "/face/level",
     true},
};

class LiveOsc : public Live, public ::testing::WithParamInterface<OscCase> {};

// The messages are expected in a fixed order: for each frame the scores in the order of the
// profile, then the volume. With 30 lines and 8 phonemes, the closing frame included, that is 31 *
// 9 = 279 messages.
TEST_P(LiveOsc, OscdumpReceivesEachPhonemeValueAndTheVolumeOfEveryFrame) {
  if (!HasProgram("oscdump")) GTEST_SKIP() << "oscdump is not installed (scripts/install-deps.sh installs liblo-tools)";
  const OscCase& c = GetParam();
  const std::vector<int16_t> samples = MovingTones();
  // played in real time, as a receiver meets a live input: at once, the frames' datagrams (one per
  // phoneme and the volume) could overflow the receiver's socket buffer while it is not scheduled
  std::vector<float> wave;
  for (int16_t v : samples) wave.push_back(static_cast<float>(v) / 32768.0f);
  WriteWav(Path("tones.wav"), wave, 48000);
  int port = 0;
  const std::unique_ptr<ChildProcess> receiver = StartOscdump(dir_, port);
  // A receiver that could not start would otherwise cost the full wait and then look like lost
  // messages.
  ASSERT_TRUE(receiver->Running()) << receiver->err();

  std::vector<std::string> arguments{"live", "--input", "tones.wav", "--realtime", "--osc", "127.0.0.1:" + std::to_string(port)};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  const ToolResult r = Run(arguments);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<nlohmann::json> lines = JsonLines(r.out);
  ASSERT_EQ(lines.size(), 30u);  // half a second at 60 frames per second
  // one message per phoneme of the default profile, then the volume
  const nlohmann::json profile = nlohmann::json::parse(ReadText(SampleFile("default_profile.json")));
  std::vector<std::string> names;
  for (const nlohmann::json& p : profile["phonemes"]) names.push_back(p["name"].get<std::string>());
  const size_t count = names.size();
  // and after the last frame one more of zeros, which closes the mouth
  std::istringstream in(StopOscdumpAfter(*receiver, (lines.size() + 1) * (count + 1)));
  std::string bundleTag;
  bool moved = false;
  // Runs one round more than there are lines: the last is the closing frame, which has no line of
  // its own. In the inner loop, k == count stands for the volume.
  for (size_t frame = 0; frame <= lines.size(); ++frame) {
    for (size_t k = 0; k <= count; ++k) {
      std::string line;
      ASSERT_TRUE(std::getline(in, line)) << "message " << k << " of frame " << frame << " is missing";
      std::istringstream words(line);
      std::string tag, address, type;
      double value = 0;
      words >> tag >> address >> type >> value;
      char want[64];
      // The volume pattern holds no %s, so the empty string passed with it is simply ignored.
      std::snprintf(want, sizeof want, k < count ? c.phonemeAddress : c.volumeAddress, k < count ? names[k].c_str() : "");
      EXPECT_EQ(address, want) << line;
      EXPECT_EQ(type, "f") << line;
      const bool closing = frame == lines.size();
      const double sent = closing     ? 0.0
                          : k < count ? lines[frame]["scores"][k].get<double>()
                                      : lines[frame]["volume"].get<double>();
      // The message carries a 32-bit float, printed by oscdump as decimal text, so a small
      // tolerance is needed against the number in the JSON line.
      EXPECT_TRUE(Near(value, sent, 0, 1e-6)) << line << " against " << lines[frame].dump();
      // oscdump prints each message after a time tag: a bundle's, the same for the whole frame, or
      // the time it arrived
      if (c.bundle && k == 0) bundleTag = tag;
      if (c.bundle) {
        EXPECT_EQ(tag, bundleTag) << line;
      }
      // Remembers whether a score ever differed from the frame before. Without it, a run that
      // repeats one frame's values would satisfy the comparisons.
      moved = moved || (frame > 0 && !closing && k < count && lines[frame]["scores"][k] != lines[frame - 1]["scores"][k]);
    }
  }
  EXPECT_TRUE(moved) << "the values changed over the run";
  std::string extra;
  EXPECT_FALSE(std::getline(in, extra)) << "more messages than frames: " << extra;
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveOsc, ::testing::ValuesIn(kOscCases), CaseName());

// a line of oscdump: the time tag, the address, the types and the arguments (a string, a float)
struct DumpedMessage {
  std::string tag, address, types, text;
  double value = 0;
};

// Reads one message from each line, taking the arguments in the order of the type letters: for
// "sf", a quoted string and then a float. A line that ends after the address leaves types and text
// empty and value at 0.
std::vector<DumpedMessage> DumpedMessages(const std::string& dump) {
  std::vector<DumpedMessage> messages;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    DumpedMessage m;
    words >> m.tag >> m.address >> m.types;
    for (char type : m.types) {
      // Removes the quotation marks and keeps spaces within them, where a plain read would end at
      // the first space.
      if (type == 's') words >> std::quoted(m.text);
      if (type == 'f') words >> m.value;
    }
    messages.push_back(m);
  }
  return messages;
}

// The list of shapes runs parallel to the phonemes of the profile, so its size also serves as the
// number of phonemes.
struct VmcCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> shapes;  // each phoneme's of the default profile, empty when it is not sent
};

// In the first two cases the three consonants have no shape, so 5 of the 8 values are sent; in the
// third all 8 are.
const VmcCase kVmcCases[] = {
    {"Vrm0ByDefault", {}, {"A", "I", "U", "E", "O", "", "", ""}},
    {"Vrm1", {"--vmc-names", "vrm1"}, {"aa", "ih", "ou", "ee", "oh", "", "", ""}},
    {"ProfileNames", {"--vmc-names", "profile"}, {"A", "I", "U", "E", "O", "M", "F", "S"}},
};

class LiveVmc : public Live, public ::testing::WithParamInterface<VmcCase> {};

// One run to two receivers: each frame's VMC bundle holds the values its OSC messages hold
TEST_P(LiveVmc, EachFrameIsABundleOfTheShapesOscValuesThenApplyAndTheLastClosesTheMouth) {
  if (!HasProgram("oscdump")) GTEST_SKIP() << "oscdump is not installed (scripts/install-deps.sh installs liblo-tools)";
  const VmcCase& c = GetParam();
  WriteWav16(Path("tones.wav"), MovingTones(), 48000, 1);
  int oscPort = 0, vmcPort = 0;
  const std::unique_ptr<ChildProcess> oscReceiver = StartOscdump(dir_, oscPort);
  const std::unique_ptr<ChildProcess> vmcReceiver = StartOscdump(dir_, vmcPort);
  ASSERT_TRUE(oscReceiver->Running() && vmcReceiver->Running()) << oscReceiver->err() << vmcReceiver->err();

  // as fast as it goes: a frame is one datagram to each receiver, which their buffers hold
  std::vector<std::string> arguments{"live", "-i", "tones.wav", "--osc", "127.0.0.1:" + std::to_string(oscPort), "--osc-bundle",
                                     "--vmc", "127.0.0.1:" + std::to_string(vmcPort), "--smooth", "0.05", "--scale-by-volume"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  const ToolResult r = Run(arguments);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<nlohmann::json> lines = JsonLines(r.out);
  ASSERT_EQ(lines.size(), 30u);
  const size_t phonemes = c.shapes.size();
  // Eight phonemes less three empty names leave 5 shapes. A frame is then 6 VMC messages, Apply
  // included, against 9 OSC messages with the volume.
  const size_t shapes = phonemes - static_cast<size_t>(std::count(c.shapes.begin(), c.shapes.end(), ""));
  // the frames and the closing one
  const size_t frames = lines.size() + 1;
  // The receivers are awaited one after the other, which loses nothing: the second is a process of
  // its own and goes on receiving meanwhile.
  const std::vector<DumpedMessage> osc = DumpedMessages(StopOscdumpAfter(*oscReceiver, frames * (phonemes + 1)));
  const std::vector<DumpedMessage> vmc = DumpedMessages(StopOscdumpAfter(*vmcReceiver, frames * (shapes + 1)));
  // The loop finds messages by position, so one too few or too many would shift all that follow;
  // the exact counts are settled first.
  ASSERT_EQ(osc.size(), frames * (phonemes + 1));
  ASSERT_EQ(vmc.size(), frames * (shapes + 1));

  double loudest = 0;
  for (size_t frame = 0; frame < frames; ++frame) {
    const bool closing = frame == lines.size();
    const DumpedMessage* sent = &vmc[frame * (shapes + 1)];
    // Position among the messages of this frame. It stays behind k whenever a phoneme without a
    // shape is skipped.
    size_t s = 0;
    for (size_t k = 0; k < phonemes; ++k) {
      if (c.shapes[k].empty()) continue;
      const DumpedMessage& m = sent[s++];
      EXPECT_EQ(m.address, "/VMC/Ext/Blend/Val") << "frame " << frame;
      EXPECT_EQ(m.types, "sf") << "frame " << frame;
      EXPECT_EQ(m.text, c.shapes[k]) << "frame " << frame;
      // Exact equality is fair here, as both sides are floats printed by the same program. Only
      // the comparison with the JSON line needs a tolerance.
      EXPECT_EQ(m.value, osc[frame * (phonemes + 1) + k].value) << c.shapes[k] << " in frame " << frame;
      const double expected = closing ? 0.0 : lines[frame]["scores"][k].get<double>();
      EXPECT_TRUE(Near(m.value, expected, 0, 1e-6)) << c.shapes[k] << " in frame " << frame << ": " << m.value;
      // The messages of one bundle share its time tag, which is the trace of the bundle left in
      // oscdump's output.
      EXPECT_EQ(m.tag, sent[0].tag) << "one bundle per frame, frame " << frame;
      if (!closing) loudest = std::max(loudest, m.value);
    }
    EXPECT_EQ(sent[shapes].address, "/VMC/Ext/Blend/Apply") << "frame " << frame;
    EXPECT_EQ(sent[shapes].types, "") << "frame " << frame;
    EXPECT_EQ(sent[shapes].tag, sent[0].tag) << "frame " << frame;
    // The shapes were compared with 0 above; the volume has no place in the VMC bundle, so its
    // closing value is checked on the OSC side.
    if (closing) {
      EXPECT_EQ(osc[frame * (phonemes + 1) + phonemes].value, 0.0) << "the closing frame's volume";
    }
  }
  // If all values were zero, the comparisons above would hold just as well, so one shape must have
  // opened clearly.
  EXPECT_GT(loudest, 0.5) << "some shape opened";
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveVmc, ::testing::ValuesIn(kVmcCases), CaseName());

// A datagram to a port where nobody listens can be answered with a refusal, which a later send may
// report as an error. The run must still print all 30 lines and end with 0.
TEST_F(Live, AReceiverThatIsNotListeningDoesNotStopTheAnalysis) {
  WriteText(Path("tone.raw"), RawPcm(Tone16(440, 0.5, 48000), false));
  const ToolResult r = Run({"live", "-i", "-", "--osc", "127.0.0.1:" + std::to_string(FreeUdpPort())}, Path("tone.raw"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(JsonLines(r.out).size(), 30u);
}

// An IPv6 receiver gets every message, as an IPv4 one does (liblo alone would send over IPv4 only)
TEST_F(Live, OscReachesAnIpv6Receiver) {
  // Non-blocking, so that the reading loop ends when the queue is empty instead of waiting for a
  // datagram that never comes.
  const int receiver = socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  if (receiver < 0 || bind(receiver, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) GTEST_SKIP() << "no IPv6 loopback";
  socklen_t length = sizeof a;
  // The socket was bound with port 0, which lets the system choose a free one; this call tells
  // which it chose.
  getsockname(receiver, reinterpret_cast<sockaddr*>(&a), &length);
  WriteText(Path("tone.raw"), RawPcm(Tone16(440, 0.1, 48000), false));
  const ToolResult r =
      Run({"live", "-i", "-", "--no-json", "--osc", "[::1]:" + std::to_string(ntohs(a.sin6_port))}, Path("tone.raw"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> addresses;
  char datagram[512];
  // An OSC message begins with its address as a zero-terminated string, so a string built from the
  // start of the datagram is just the address. The tool has already ended, and what it sent waits
  // in the socket's queue.
  for (ssize_t got; (got = recv(receiver, datagram, sizeof datagram, 0)) > 0;) addresses.emplace_back(datagram);
  close(receiver);
  // six frames and the closing one of the eight phonemes and the volume
  ASSERT_EQ(addresses.size(), 7u * 9u);
  // Within a frame, positions 0 to 7 are the phonemes and position 8 is the volume.
  EXPECT_EQ(addresses[0], "/rerez/phoneme/A");
  EXPECT_EQ(addresses[8], "/rerez/volume");
}

// Either signal must end the run like a normal end: exit code 0, nothing on standard error and no
// half-written line.
TEST_F(Live, ASoundFileInRealTimeStopsOnSigintAndSigtermWithCompleteLines) {
  for (int signal : {SIGINT, SIGTERM}) {
    ChildProcess live(ToolArguments({"live", "--input", SampleFile("sample_sentence.flac"), "--realtime"}), dir_);
    const auto started = Clock::now();
    // Ten lines prove that the tool is at work before the signal is sent. The first check sees an
    // empty string, and the loop also ends if the tool stops by itself.
    for (std::string out; live.Running() && std::count(out.begin(), out.end(), '\n') < 10; out = live.out())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double waited = std::chrono::duration<double>(Clock::now() - started).count();
    const ToolResult r = live.Finish(signal);
    EXPECT_EQ(r.exitCode, 0) << strsignal(signal) << ": " << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n') << "the last line is whole";
    const std::vector<nlohmann::json> lines = JsonLines(r.out);
    // in real time ten frames take a sixth of a second, so the sentence was far from over
    EXPECT_GE(waited, 0.1);
    // Ten frames are about 0.17 s of sound, so a last frame before 1.0 s shows that the signal was
    // acted on soon.
    EXPECT_LT(lines.back()["time"].get<double>(), 1.0) << strsignal(signal);
  }
}

// The meter goes to standard error, so standard output must still hold one JSON object per line
// and nothing else.
TEST_F(Live, AMeterIsRedrawnInPlaceOnATerminalOnly) {
  WriteText(Path("tone.raw"), RawPcm(Tone16(440, 0.5, 48000), false));
  const ToolResult r = RunToolOnTerminal({"live", "-i", "-"}, dir_, Path("tone.raw"));
  const std::string& meter = r.err;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(JsonLines(r.out).size(), 30u) << "the lines go on as without a terminal";
  // Searching backwards from position 0 can match only at the very start. The text has to open
  // with a carriage return and the terminal sequence that clears the rest of the line, which is
  // what lets each drawing replace the one before.
  EXPECT_EQ(meter.rfind("\r\033[K", 0), 0u) << meter;
  for (const char* part : {" dB [", "voiced", "latency", " ms"}) EXPECT_NE(meter.find(part), std::string::npos) << part << " in " << meter;
  EXPECT_EQ(std::count(meter.begin(), meter.end(), '\n'), 1) << "one line, ended once: " << meter;
}

// Arguments that must be refused, with the exit code and the one line expected on standard error,
// without its newline.
struct LiveFailure {
  const char* name;
  std::vector<std::string> arguments;
  int exitCode;
  const char* message;
};

// Code 2 goes with options that are malformed, out of range or do not fit together, and code 1
// with a host that does not resolve or a sound file whose rate is too low. Messages are compared
// whole, including the resolver's own text in the host case.
const LiveFailure kLiveFailures[] = {
    {"UnknownFormat", {"live", "-i", "-", "--format", "s24le"}, 2,
     "rerez: --format: s24le not in {s16le,f32le} (see rerez --help)"},
    {"RateBelowTheAnalysisRate", {"live", "-i", "-", "--rate", "8000"}, 2,
     "rerez: --rate 8000: must be from the analysis rate (--target-rate 16000) to 384000 Hz"},
    {"NoChannels", {"live", "-i", "-", "--channels", "0"}, 2, "rerez: --channels 0: must be from 1 to 32"},
    {"LayoutOfASoundFile", {"live", "-i", "tone.wav", "--rate", "48000"}, 2,
     "rerez: --format, --rate and --channels describe raw input (--input -) or the device, not a sound file"},
    {"DeviceAndInput", {"live", "-i", "-", "--device", "mic"}, 2, "rerez: --device: not with --input, which reads a stream instead"},
    {"RealtimeStandardInput", {"live", "-i", "-", "--realtime"}, 2,
     "rerez: --realtime: only for a sound file (standard input and the device arrive at their own pace)"},
    {"OscWithoutPort", {"live", "-i", "-", "--osc", "localhost"}, 2, "rerez: --osc 'localhost': expected HOST:PORT"},
    {"OscPortOutOfRange", {"live", "-i", "-", "--osc", "localhost:70000"}, 2,
     "rerez: --osc 'localhost:70000': the port must be a number from 1 to 65535"},
    {"OscHostThatDoesNotResolve", {"live", "-i", "-", "--osc", "nowhere.invalid:9000"}, 1,
     "rerez: --osc 'nowhere.invalid:9000': the host 'nowhere.invalid' does not resolve: Name or service not known"},
    {"OscAddressWithoutPhoneme", {"live", "-i", "-", "--osc", "localhost:9000", "--osc-phoneme-address", "/mouth"}, 2,
     "rerez: --osc-phoneme-address '/mouth': must hold {phoneme}"},
    {"OscAddressWithASpace", {"live", "-i", "-", "--osc", "localhost:9000", "--osc-volume-address", "/mouth level"}, 2,
     "rerez: --osc-volume-address '/mouth level': not an OSC address ('/' first, printable ASCII without spaces or #*,?[]{})"},
    {"NothingOut", {"live", "-i", "-", "--no-json"}, 2, "rerez: --no-json: without --osc or --vmc nothing would come out"},
    {"VmcWithoutPort", {"live", "-i", "-", "--vmc", "localhost"}, 2, "rerez: --vmc 'localhost': expected HOST:PORT"},
    {"VmcNamesWithoutVmc", {"live", "-i", "-", "--vmc-names", "vrm1"}, 2, "rerez: --vmc-names: only with --vmc"},
    {"NoPhonemeWithAMouthPreset", {"live", "-i", "-", "-p", "consonants.json", "--vmc", "localhost:39539"}, 2,
     "rerez: --vmc-names vrm0: none of the profile's phonemes (M, F, S) is a vowel with a mouth preset (A, I, U, E, O); "
     "--vmc-names profile sends them by their names"},
    {"SoundFileBelowTheAnalysisRate", {"live", "-i", "slow.wav"}, 1,
     "rerez: 'slow.wav': the sample rate 8000 Hz is below the analysis rate 16000 Hz (--target-rate)"},
};

class LiveFailures : public Live, public ::testing::WithParamInterface<LiveFailure> {};

// Each case finds the same files and a tone on standard input, whether it uses them or not. The
// empty standard output shows that the tool gave up before printing a frame.
TEST_P(LiveFailures, ExitBeforeAnyFrameWithOneLine) {
  const LiveFailure& c = GetParam();
  WriteWav16(Path("tone.wav"), Tone16(440, 0.1, 48000), 48000, 1);
  WriteWav16(Path("slow.wav"), Tone16(440, 0.1, 8000), 8000, 1);
  WriteText(Path("tone.raw"), RawPcm(Tone16(440, 0.1, 48000), false));
  // the default profile's consonants alone
  nlohmann::json consonants = nlohmann::json::parse(ReadText(SampleFile("default_profile.json")));
  nlohmann::json& phonemes = consonants["phonemes"];
  // The profile lists its five vowels first; without them M, F and S remain, the names quoted in
  // the expected message.
  phonemes.erase(phonemes.begin(), phonemes.begin() + 5);
  WriteText(Path("consonants.json"), consonants.dump());
  const ToolResult r = Run(c.arguments, Path("tone.raw"));
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_EQ(r.err, std::string(c.message) + "\n");
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveFailures, ::testing::ValuesIn(kLiveFailures), CaseName());

// The capture path against a PulseAudio daemon of the test's own: a null sink, its monitor as the
// capture source, sound played into the sink with paplay.
class LiveDevice : public Live {
 protected:
  // Skipping here keeps the test body from running, so the bodies can rely on a running server.
  // TearDown is called all the same.
  void SetUp() override {
    Live::SetUp();
    server_ = std::make_unique<SoundServer>(dir_);
    if (!server_->running()) GTEST_SKIP() << "no sound server on this machine: " << server_->why();
  }
  // Undoes SetUp in reverse: the server was started with the test directory, so it ends before the
  // base class cleans up.
  void TearDown() override {
    server_.reset();
    Live::TearDown();
  }
  // The server's environment leads the tool to the test's own daemon; a plain Run would not pass
  // it on. The caller owns the process and ends it.
  std::unique_ptr<ChildProcess> StartLive(const std::vector<std::string>& arguments) {
    return std::make_unique<ChildProcess>(ToolArguments(arguments), dir_, fs::path(), server_->environment());
  }
  // waits until the tool has written this many lines, or ended
  static void AwaitLines(ChildProcess& live, size_t count) {
    // Running out of time is not reported, nor is an early end of the tool, so the callers check
    // Running() afterwards.
    for (auto until = Clock::now() + std::chrono::seconds(20); Clock::now() < until && live.Running();) {
      const std::string out = live.out();
      if (static_cast<size_t>(std::count(out.begin(), out.end(), '\n')) >= count) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::unique_ptr<SoundServer> server_;
};

// The tool captures from the monitor what paplay plays into the sink, so the vowel takes the whole
// way through the server without any sound hardware.
TEST_F(LiveDevice, ListsTheMonitorAndRecognisesAVowelPlayedIntoTheServer) {
  if (!HasProgram("espeak-ng") || !HasProgram("paplay")) GTEST_SKIP() << "espeak-ng and paplay are needed (scripts/install-deps.sh)";
  ChildProcess list(ToolArguments({"live", "--list-devices"}), dir_, fs::path(), server_->environment());
  const ToolResult listed = list.Finish(0);
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_NE(listed.out.find(std::string(SoundServer::kSource) + "\t"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("(default)"), std::string::npos) << listed.out;

  // the calibration voice's A, as make-samples.sh speaks it
  ASSERT_EQ(std::system(("espeak-ng -v ja -p 50 -s 80 -w '" + Path("a.wav").string() + "' 'あああ'").c_str()), 0);
  std::unique_ptr<ChildProcess> live = StartLive({"live", "--device", SoundServer::kSource});
  // The first lines show that the capture has begun. A vowel played earlier could be over, or
  // partly over, before the tool listens.
  AwaitLines(*live, 5);
  ASSERT_TRUE(live->Running()) << live->err();
  // Waits for paplay to end, so the vowel has been handed to the server before SIGINT stops the
  // capture.
  ASSERT_EQ(RunSoundClient(*server_, {"paplay", "--device", SoundServer::kSink, Path("a.wav").string()}, dir_), 0);
  const ToolResult r = live->Finish(SIGINT);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  int voiced = 0, a = 0;
  double last = -1;
  for (const nlohmann::json& line : JsonLines(r.out)) {
    // Equal times are accepted, only a step back is not. Starting last at -1 lets the first frame
    // have time 0.
    EXPECT_GE(line["time"].get<double>(), last) << "time never goes back";
    last = line["time"].get<double>();
    // The silence around the vowel gives frames too, and their phoneme says nothing about
    // recognition.
    if (!line["voiced"].get<bool>()) continue;
    ++voiced;
    a += line["phoneme"] == "A";
  }
  // Also gives the next check its meaning, which would hold with no voiced frame at all, as 0 >=
  // 0.
  EXPECT_GT(voiced, 20) << r.out;
  // Four fifths in whole numbers: of 25 voiced frames, 20 must be A.
  EXPECT_GE(a * 5, voiced * 4) << a << " of " << voiced << " voiced frames are A";
}

TEST_F(LiveDevice, ALostServerIsOneLineAndExitCode1) {
  std::unique_ptr<ChildProcess> live = StartLive({"live"});
  // Lines before the stop make this the loss of a device in use, not a device that was missing
  // from the start.
  AwaitLines(*live, 3);
  ASSERT_TRUE(live->Running()) << live->err();
  server_->Stop();
  for (auto until = Clock::now() + std::chrono::seconds(20); live->Running() && Clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop above leaves the tool time to end by itself. The kill is for one that still runs
  // after 20 seconds, and its exit code then fails the check below.
  const ToolResult r = live->Finish(SIGKILL);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.rfind("rerez: lost the default device: ", 0), 0u) << r.err;
  EXPECT_EQ(r.out.back(), '\n');
}

// the capture thread and the stream are ended as on SIGINT: quietly, with 0
TEST_F(LiveDevice, AReaderThatClosesStandardOutputEndsTheCapture) {
  // Writing to a pipe without a reader raises SIGPIPE, which by default kills the process, and
  // that would show in the exit code.
  const ToolResult r = RunToolIntoAClosedPipe({"live"}, dir_, server_->environment());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// The option is well formed and only the device is missing, hence exit code 1 and not the 2 of a
// refused option.
TEST_F(LiveDevice, AnUnknownDeviceIsOneLine) {
  const ToolResult r = StartLive({"live", "--device", "nosuch"})->Finish(0);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "rerez: no capture device 'nosuch' (rerez live --list-devices lists them)\n");
}

// the parts that shape the values, called directly

TEST(ValueFollower, FollowsAStepTo63PercentInItsTimeConstant) {
  // A time constant of 0.1 s is six frames at 60 per second. After six steps the distance left is
  // exp(-1), about 0.368, so the first value stands near 0.632, while the second, already at its
  // input, must not move.
  tool::ValueFollower follower(0.1, 1.0 / 60);
  EXPECT_EQ(follower.Follow({0.0f, 1.0f}), (std::vector<float>{0.0f, 1.0f})) << "the first frame starts at its input";
  std::vector<float> v;
  for (int i = 0; i < 6; ++i) v = follower.Follow({1.0f, 1.0f});
  EXPECT_TRUE(Near(v[0], 1 - std::exp(-1.0), 1e-5));
  EXPECT_EQ(v[1], 1.0f);
  // A time constant of zero means no smoothing: after 0.0, an input of 0.5 comes out as 0.5 at
  // once.
  tool::ValueFollower none(0, 1.0 / 60);
  none.Follow({0.0f});
  EXPECT_EQ(none.Follow({0.5f}), std::vector<float>{0.5f});
}

// Feeds eight frames to one object in order, so each result depends on the frames before it. A
// change to one step also changes what the next two must give.
TEST(RunningVoicing, TheLoudestFrameOfTheWindowSetsTheThreshold) {
  // a window of 3 frames, 30 % of its loudest and a floor of 0.01
  tool::RunningVoicing voicing(0.3, 0.01, 0.3, 10);
  // The volume put in, the voiced flag Mark must set in the frame, and the level it must return,
  // which is the volume as a share of the window's loudest.
  struct Step {
    float volume;
    bool voiced;
    float level;
  };
  // After 0.5 the threshold is 0.15, so 0.2 is voiced and 0.1 is not. At the second 0.1 the 0.5
  // has left the window: the loudest is 0.2, the threshold 0.06, and the same volume is voiced.
  // The last 0.008 is the loudest of its window, with level 1, yet stays below the floor of 0.01.
  // A volume that is not a number counts as unvoiced with level 0.
  const Step steps[] = {{0.5f, true, 1.0f},    {0.2f, true, 0.4f},   {0.1f, false, 0.2f},
                        {0.1f, true, 0.5f},    {0.005f, false, 0.05f}, {0.008f, false, 0.08f},
                        {0.008f, false, 1.0f}, {NAN, false, 0.0f}};
  for (const Step& s : steps) {
    tool::TimelineFrame f;
    f.volume = s.volume;
    f.mfcc = {1.0f};
    const float level = voicing.Mark(f);
    EXPECT_EQ(f.voiced, s.voiced) << s.volume;
    EXPECT_TRUE(Near(level, s.level, 1e-6)) << s.volume;
  }
}

}  // namespace
}  // namespace rerez::test
