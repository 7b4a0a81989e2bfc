// commands_test.cpp: the rerez program run as a person runs it: samples, errors, recognition.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>

#include "tests/support/float_compare.h"
#include "tests/support/rerez_test.h"
#include "tests/tools/child_process.h"
#include "tests/tools/tool_runner.h"
#include "tools/rerez/pictures/png_writer.h"

namespace rerez::test {
namespace {

namespace fs = std::filesystem;

// Runs the rerez program on small files written for each test and checks its exit code, its two
// output streams and the files it leaves. The inputs are tones of known pitch and level or the
// sample files, so most expected numbers follow from a duration at 60 frames per second. Single
// scenarios use the Commands fixture; TerminalNotes runs a table of commands with standard error
// on a terminal, and Failures runs a table of commands that must fail over one shared set of good
// and broken files. File names and line numbers in the expected messages must agree with what the
// tests write, so change both together.
nlohmann::json ReadJson(const fs::path& path) { return nlohmann::json::parse(ReadText(path)); }

// the first line of the message, which must be the only one
std::string OneLine(const ToolResult& r) {
  // An EXPECT, not an ASSERT: when there are more lines the whole text is shown, and the caller
  // still compares the first one.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  return r.err.substr(0, r.err.find('\n'));
}

std::vector<float> Tone(double hertz, double seconds, int sampleRate) {
  std::vector<float> samples;
  for (int i = 0; i < static_cast<int>(seconds * sampleRate); ++i)
    samples.push_back(static_cast<float>(0.5 * std::sin(2 * M_PI * hertz * i / sampleRate)));
  return samples;
}

// Adds nothing to ToolTest; it gives these tests their suite name and TerminalNotes its base.
class Commands : public ToolTest {};

TEST_F(Commands, InfoNamesTheBuildAndEveryEntry) {
  const ToolResult r = Run({"info"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The build is asked of the host code in this process, so the expectation follows the processor
  // the test runs on. The padding after the colon is part of the match.
  EXPECT_NE(r.out.find(std::string("chosen build:    ") + host::BuildName(host::ChosenBuild())), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("NativeProbe:     1\n"), std::string::npos);
  // The id is what must appear in the output; the name only labels a failure.
  for (const host::EntryInfo& e : host::kEntries) EXPECT_NE(r.out.find(e.id), std::string::npos) << e.name;
}

TEST_F(Commands, EverySubcommandHasHelp) {
  // A subcommand added to the tool is covered here only once its name joins this list.
  for (const char* command : {"info", "analyze", "calibrate", "evaluate", "springbone", "view", "live"}) {
    const ToolResult r = Run({command, "--help"});
    EXPECT_EQ(r.exitCode, 0) << command;
    EXPECT_NE(r.out.find(std::string("Usage: ")), std::string::npos) << command << ": " << r.out;
  }
  // view makes one page of one timeline
  EXPECT_NE(Run({"view", "--help"}).out.find("Text of the timeline's line"), std::string::npos);
}

TEST_F(Commands, AnalyzeWritesTheTimelineStripAndHeatmapOfTheSampleSentence) {
  // Copied into the test's directory because the timeline is written beside it, under the sound's
  // name with .timeline.json in place of .flac.
  fs::copy_file(SampleFile("sample_sentence.flac"), Path("sentence.flac"));
  const ToolResult r = Run({"analyze", "sentence.flac", "--mfcc", "--strip", "strip.png", "--heatmap", "heat.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // With the results in files, both streams must stay empty, so scripts can treat any output as
  // news.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "") << "no progress bar when standard error is not a terminal";
  const nlohmann::json t = ReadJson(Path("sentence.timeline.json"));
  // The order matters as well as the names: the score columns of the CSV follow the same order.
  EXPECT_EQ(t["phonemes"], nlohmann::json::array({"A", "I", "U", "E", "O", "M", "F", "S"}));
  const size_t frames = t["frames"].size();
  // The last frame's time fixes how many frames there must be. It is rounded up because the sound
  // need not end on a whole frame: a last time of 2.99 s gives 179.4, so 180 frames.
  EXPECT_EQ(frames, static_cast<size_t>(std::ceil(t["frames"].back()["time"].get<double>() * 60)));
  size_t voiced = 0, named = 0;
  for (const nlohmann::json& f : t["frames"]) {
    EXPECT_EQ(f["mfcc"].size(), 12u);
    // Adding the bool counts the frames in which it is true.
    voiced += f["voiced"].get<bool>();
    named += !f["phoneme"].is_null();
  }
  EXPECT_GT(voiced, frames / 4) << "a spoken sentence is voiced for a good part of its frames";
  // The counts need not be equal: a frame below the voiced level may still name a phoneme, but
  // there must not be fewer named frames than voiced ones.
  EXPECT_GE(named, voiced);
  int32_t width = 0, height = 0;
  tool::ReadPng(Path("strip.png").string(), width, height);
  // One pixel column per frame, in the strip and in the heatmap, so both pictures line up with the
  // timeline.
  EXPECT_EQ(width, static_cast<int32_t>(frames));
  EXPECT_EQ(height, 48);
  tool::ReadPng(Path("heat.png").string(), width, height);
  EXPECT_EQ(width, static_cast<int32_t>(frames));
  // The height is a multiple of the 12 coefficients checked in each frame's mfcc, 48 pixels in
  // all.
  EXPECT_EQ(height, 12 * 4);
}

// A profile as the first calibrate wrote it keeps being standardised by its own statistics, so its
// timelines stay as they were; the default profile is made for the speech's.
TEST_F(Commands, AVersionOneProfileIsStandardisedByItselfUnlessToldOtherwise) {
  fs::copy_file(SampleFile("sample_sentence.flac"), Path("sentence.flac"));
  const nlohmann::json shipped = ReadJson(SampleFile("default_profile.json"));
  // The premise of the test: the shipped profile asks for the speech's statistics, while the
  // version 1 copy built from it below has no normalize field at all.
  EXPECT_EQ(shipped["normalize"], "speech");
  nlohmann::json v1 = {{"format", "rerez-profile"}, {"version", 1}, {"settings", shipped["settings"]},
                       {"means", shipped["means"]}, {"standardDeviations", shipped["standardDeviations"]},
                       {"phonemes", nlohmann::json::array()}};
  // Each phoneme keeps only its first template, stored directly under mfcc, as version 1 has no
  // list of templates.
  for (const nlohmann::json& ph : shipped["phonemes"])
    v1["phonemes"].push_back({{"name", ph["name"]}, {"mfcc", ph["templates"][0]["mfcc"]}, {"frames", 10}});
  WriteText(Path("v1.json"), v1.dump(1));
  // The empty string stands for leaving --normalize out, so the three runs write t_.json,
  // t_profile.json and t_speech.json.
  for (const char* normalize : {"", "profile", "speech"}) {
    std::vector<std::string> arguments = {"analyze", "sentence.flac", "-p", "v1.json", "-o", std::string("t_") + normalize + ".json"};
    if (*normalize != 0) arguments.insert(arguments.end(), {"--normalize", normalize});
    const ToolResult r = Run(arguments);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  EXPECT_EQ(ReadText(Path("t_.json")), ReadText(Path("t_profile.json")));
  // Without this the equality above would prove little, since it would also hold if --normalize
  // had no effect on the timeline.
  EXPECT_NE(ReadText(Path("t_.json")), ReadText(Path("t_speech.json")));
}

TEST_F(Commands, SeveralFilesGoToOneDirectoryAsCsv) {
  WriteWav(Path("low.wav"), Tone(220, 0.3, 16000), 16000);
  WriteWav(Path("high.wav"), Tone(1500, 0.2, 16000), 16000);
  // Made before the run, so that -o names an existing directory and each input gets a file of its
  // own in it.
  fs::create_directory(Path("out"));
  // Two inputs with two jobs, so the files can be worked on at the same time and must still end up
  // under their own names.
  const ToolResult r = Run({"analyze", "low.wav", "high.wav", "--csv", "-o", "out", "--jobs", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string low = ReadText(Path("out/low.timeline.csv"));
  // Four fixed columns, then one score per phoneme of the default profile, in the profile's order.
  // Programs that read the CSV depend on this line, so it is compared whole.
  EXPECT_EQ(low.substr(0, low.find('\n')), "time,volume,voiced,phoneme,score_A,score_I,score_U,score_E,score_O,score_M,score_F,score_S");
  // One header line and 0.3 * 60 = 18 frames, each ending in a newline.
  EXPECT_EQ(std::count(low.begin(), low.end(), '\n'), 1 + 18);  // 0.3 s at 60 frames per second
  EXPECT_TRUE(fs::exists(Path("out/high.timeline.csv")));
}

TEST_F(Commands, ReadsWavFlacAndOggAlike) {
  std::vector<double> volumes;
  for (const char* name : {"tone.wav", "tone.flac", "tone.ogg"}) {
    // The same samples go into all three files; the extension of the name tells WriteWav which
    // format to write.
    WriteWav(Path(name), Tone(440, 0.25, 22050), 22050);
    const ToolResult r = Run({"analyze", name, "-o", std::string(name) + ".json"});
    ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
    const nlohmann::json t = ReadJson(Path(std::string(name) + ".json"));
    EXPECT_EQ(t["sampleRate"], 22050) << name;
    // An ASSERT, because frames[14] is read next. The tone has 5512 samples and a frame advances
    // by 22050 / 60 = 367.5, which makes 14.998 frames; the last one, not quite whole, counts too.
    ASSERT_EQ(t["frames"].size(), 15u) << name;  // a quarter second at 60 frames per second
    // The last frame, by which time the ring holds nothing but tone; in the first frames it is
    // still filling and the volume is lower.
    volumes.push_back(t["frames"][14]["volume"].get<double>());
  }
  // a full ring of a tone of amplitude 0.5 has the volume 0.5 / sqrt(2), whatever the format
  for (double v : volumes) EXPECT_TRUE(Near(v, 0.5 / std::sqrt(2.0), 0.01)) << v;
}

// A named pipe (a shell's <(...) is one) is read as standard input is: whole, once, though the
// progress looks at its length first
TEST_F(Commands, ReadsASoundFromANamedPipe) {
  WriteText(Path("line.flac"), ReadText(SampleFile("sample_sentence.flac")));
  // ASSERT, because without the pipe the shell would create line.pipe as a plain file and the test
  // would no longer cover pipes.
  ASSERT_EQ(mkfifo(Path("line.pipe").c_str(), 0600), 0);
  // The writer has to run in the background: opening a named pipe for writing blocks until
  // somebody opens it for reading, which the tool does only in the next statement.
  ChildProcess writer({"sh", "-c", "cat line.flac > line.pipe"}, dir_);
  const ToolResult piped = Run({"analyze", "line.pipe", "-o", "-"});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  // The same bytes from a plain file give the reference. Had the tool lost bytes of the pipe by
  // looking at its length or opening it twice, the two timelines would differ.
  const ToolResult file = Run({"analyze", "line.flac", "-o", "-"});
  ASSERT_EQ(file.exitCode, 0) << file.err;
  nlohmann::json a = nlohmann::json::parse(piped.out), b = nlohmann::json::parse(file.out);
  EXPECT_EQ(a["source"], "line.pipe");
  // The source is the one field that must differ, so it is checked on its own and removed before
  // the rest is compared.
  a.erase("source"), b.erase("source");
  EXPECT_EQ(a, b);
}

TEST_F(Commands, CalibratedTonesAreRecognised) {
  // Two pitches far apart, 300 and 2500 Hz, so that their coefficients differ clearly and each
  // voiced frame has one right answer.
  WriteWav(Path("low.wav"), Tone(300, 0.5, 16000), 16000);
  WriteWav(Path("high.wav"), Tone(2500, 0.5, 16000), 16000);
  ToolResult r = Run({"calibrate", "--phoneme", "LOW=low.wav", "--phoneme", "HIGH=high.wav", "-o", "tones.json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json p = ReadJson(Path("tones.json"));
  EXPECT_EQ(p["format"], "rerez-profile");
  EXPECT_EQ(p["settings"]["coefficients"], 12);
  // The phonemes stand in the order of the --phoneme options, not sorted by name: HIGH would come
  // first in a sorted list.
  EXPECT_EQ(p["phonemes"][0]["name"], "LOW");
  // the low tone after a pause: silence scores nothing, and names no phoneme
  std::vector<float> paused(8000, 0.0f);
  for (float v : Tone(300, 0.5, 16000)) paused.push_back(v);
  WriteWav(Path("paused.wav"), paused, 16000);
  // No -o here, so each input gets its timeline under its own name, which the loop below opens.
  r = Run({"analyze", "-p", "tones.json", "paused.wav", "high.wav"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int silent = 0;
  for (const char* name : {"paused", "high"}) {
    const nlohmann::json t = ReadJson(Path(std::string(name) + ".timeline.json"));
    for (const nlohmann::json& f : t["frames"]) {
      // Three kinds of frame: a voiced one must carry the right name, one of volume exactly 0 must
      // carry none, and a quiet one in between is not judged.
      if (f["voiced"].get<bool>()) {
        // Turning the literal into a std::string makes this compare the text; two char pointers
        // would compare addresses.
        EXPECT_EQ(f["phoneme"], name == std::string("paused") ? "LOW" : "HIGH") << f.dump();
      } else if (f["volume"] == 0) {
        ++silent;
        EXPECT_TRUE(f["phoneme"].is_null()) << f.dump();
        // One score for each of the profile's two phonemes, present and 0 rather than left out.
        EXPECT_EQ(f["scores"], nlohmann::json::array({0, 0}));
      }
    }
  }
  // Half a second is about 30 frames at 60 per second; the bound of 20 does not depend on exactly
  // where the tone enters the ring. It also makes sure that the silent branch above ran at all.
  EXPECT_GE(silent, 20) << "the half second of silence before the ring fills with the tone";
}

// A timeline of standard input names no file: view makes its page without sound and says how to
// give it, rather than reading its own standard input as the sound.
TEST_F(Commands, ViewOfATimelineOfStandardInputAsksForItsSound) {
  WriteText(Path("line.flac"), ReadText(SampleFile("sample_sentence.flac")));
  // The second argument of Run is the file given to the program as standard input.
  ToolResult r = Run({"analyze", "-"}, Path("line.flac"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  WriteText(Path("line.timeline.json"), r.out);
  // The sound is on standard input again, on purpose: if view read it there, the page would hold
  // audio and the check below would fail.
  r = Run({"view", "line.timeline.json"}, Path("line.flac"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The exit code is 0 although the sound is lacking: this is a note on standard error, and the
  // page is still written.
  EXPECT_EQ(r.err,
            "rerez view: the timeline was analysed from standard input; give its sound with --sound FILE; the page has no "
            "sound\n");
  EXPECT_EQ(ReadText(Path("line.html")).find("data:audio/wav;base64,"), std::string::npos);
  r = Run({"view", "line.timeline.json", "--sound", "line.flac"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The same marker that had to be absent before must now be there, so the earlier check cannot
  // pass merely because the page embeds its sound in some other way.
  EXPECT_NE(ReadText(Path("line.html")).find("data:audio/wav;base64,"), std::string::npos);
}

// evaluate prints its tables; --csv - puts the CSV there instead, with nothing else
TEST_F(Commands, EvaluateWritesItsCsvToStandardOutputAlone) {
  WriteWav(Path("low.wav"), Tone(300, 0.5, 16000), 16000);
  WriteWav(Path("high.wav"), Tone(2500, 0.5, 16000), 16000);
  // Both recordings belong to the one voice a, so the tables have a single row per voice, which
  // the expected start of the CSV relies on.
  WriteText(Path("takes.csv"), "file,phoneme,voice\nlow.wav,LOW,a\nhigh.wav,HIGH,a\n");
  ToolResult r = Run({"calibrate", "--manifest", "takes.csv", "-o", "tones.json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Run({"evaluate", "takes.csv", "-p", "tones.json", "--csv", "shares.csv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Voiced frames whose best phoneme is their label"), std::string::npos) << r.out;
  const std::string csv = ReadText(Path("shares.csv"));
  // rfind with position 0 can only match at the start, so this tests for a prefix: the header
  // line, then the row for voice a and phoneme LOW.
  EXPECT_EQ(csv.rfind("table,row,column,frames,share\nright,a,LOW,", 0), 0u) << csv;
  r = Run({"evaluate", "takes.csv", "-p", "tones.json", "--csv", "-"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Equal to the file byte for byte, so a table or a note printed along with the CSV would fail
  // here.
  EXPECT_EQ(r.out, csv);
}

// On a terminal the progress bar ends its line before the errors of the files that failed
TEST_F(Commands, AnalyzeEndsItsProgressBeforeTheErrors) {
  WriteWav(Path("voice.wav"), Tone(440, 0.2, 16000), 16000);
  // One good and one missing file: the bar is drawn for the run, the error has to follow it, and
  // the exit code is 1 although voice.wav could be analysed.
  const ToolResult r = RunToolOnTerminal({"analyze", "voice.wav", "nowhere.wav"}, dir_);
  EXPECT_EQ(r.exitCode, 1);
  // Each drawing of the bar starts with a carriage return, so the output must begin with one.
  EXPECT_EQ(r.err.rfind("\ranalyze [", 0), 0u) << r.err;
  const size_t error = r.err.find("rerez analyze: 'nowhere.wav': no such file");
  // ASSERT, since the position is used in the next statement: with npos, substr would throw.
  ASSERT_NE(error, std::string::npos) << r.err;
  // The terminal turns each newline into a carriage return and a newline. These two characters
  // just before the error show that the bar's line was ended first.
  EXPECT_EQ(r.err.substr(error - 2, 2), "\r\n") << r.err;
}

// What a terminal shows of err: each line as it stands once drawn over (what follows its last
// carriage return), without the escapes that clear its end.
std::vector<std::string> ShownLines(const std::string& err) {
  // Cuts err at each \r\n and keeps what is visible of each piece; text after the last \r\n is
  // dropped, being no ended line. For example "\r[1/2]\r[2/2]\033[K\r\n" gives the one line
  // "[2/2]".
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = err.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::string line = err.substr(start, end - start);
    // When the piece holds no carriage return rfind gives npos, and the line is kept from its
    // start.
    line = line.substr(line.rfind('\r') == std::string::npos ? 0 : line.rfind('\r') + 1);
    // Each escape is 3 characters long: ESC, the bracket and K. The loop searches again after each
    // erase until none is left.
    for (size_t clear; (clear = line.find("\033[K")) != std::string::npos;) line.erase(clear, 3);
    lines.push_back(line);
  }
  return lines;
}

// Notes that come while a line is drawn in place each stand on a line of their own, and the line
// in place is drawn again below them
struct TerminalNoteCase {
  const char* name;
  std::vector<std::string> arguments;  // PORT: a UDP port nothing listens on
  const char* note;                    // how every note starts
  const char* inPlace;                 // what the line drawn in place holds
};

// The progress bar's 0.4 s is the sum of a.wav and b.wav, 0.2 s each; changing the length of
// either tone in the test changes this text.
const TerminalNoteCase kTerminalNotes[] = {
    {"LibraryAndWrittenFilesOverTheProgressBar", {"analyze", "a.wav", "b.wav", "-v"}, "rerez: ", "] 0.4/0.4 s of audio"},
    // in one bundle a frame, the refusal is known from the second frame on, once the meter is drawn
    {"UnheardOscOverTheMeter", {"live", "-i", "sentence.flac", "--no-json", "--osc", "127.0.0.1:PORT", "--osc-bundle"},
     "rerez live: OSC to 127.0.0.1:", " dB ["},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one that comes with Commands.
class TerminalNotes : public Commands, public ::testing::WithParamInterface<TerminalNoteCase> {};

TEST_P(TerminalNotes, StandOnLinesOfTheirOwnAboveTheLineInPlace) {
  WriteWav(Path("a.wav"), Tone(440, 0.2, 16000), 16000);
  WriteWav(Path("b.wav"), Tone(660, 0.2, 16000), 16000);
  fs::copy_file(SampleFile("sample_sentence.flac"), Path("sentence.flac"));
  // A copy, because the table is const and shared while the port is known only at run time.
  std::vector<std::string> arguments = GetParam().arguments;
  // Replaces the 4 characters of PORT by a port number found just now, so the test does not rest
  // on one fixed port being unused.
  for (std::string& a : arguments)
    if (const size_t at = a.find("PORT"); at != std::string::npos) a.replace(at, 4, std::to_string(FreeUdpPort()));
  const ToolResult r = RunToolOnTerminal(arguments, dir_);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = ShownLines(r.err);
  // At least one note and the line in place; with fewer, the loop below would check nothing and
  // pass.
  ASSERT_GE(lines.size(), 2u) << r.err;
  // Every line but the last must begin with the note's own text. A note written over the bar
  // without clearing it, or behind it on the same line, would start with the bar instead.
  for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(GetParam().note, 0), 0u) << lines[i];
  EXPECT_NE(lines.back().find(GetParam().inPlace), std::string::npos) << lines.back();
  // There are at least two ended lines by now, so err is long enough for size() - 2.
  EXPECT_EQ(r.err.substr(r.err.size() - 2), "\r\n") << "the line in place is ended";
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalNotes, ::testing::ValuesIn(kTerminalNotes), CaseName());

struct FailureCase {
  const char* name;
  std::vector<std::string> arguments;
  // 2 when the command line itself is at fault, 1 when the trouble shows only once files or
  // directories are looked at, such as a missing sound or a mapping that lacks a phoneme.
  int exitCode;
  const char* message;  // the one line on standard error
};

// the fixture files: voice.wav (a tone at 16000 Hz), notes.wav (text), other.json (a profile of 26
// channels), scene.json (a scale that is no vector), cut.wav (voice.wav without its second half),
// cut.aiff, cut.au and cut.w64 (the same sound in those formats without their second half),
// cut.ogg (an Ogg Vorbis file without its last tenth, so of unknown length), nan.wav and loud.wav
// (voice.wav as floats with its sample 1000 NaN, or 1e30), late.wav (a second of tone as floats,
// its sample 9000 at 2000 and 12000 NaN, past the first blocks read),
// slow.wav (voice.wav's header saying 999 Hz), fast.wav (saying 2^31 - 1 Hz), latin1.json (a
// profile whose phoneme name is a Latin-1 byte), link.wav (a symbolic link to voice.wav),
// profile.json (the default profile), v3.json (it as version 3), quiet.wav (silence), and the
// manifests takes.csv (voices kenji and mika, phoneme X unknown to the profile), one.csv (kenji
// only), missing.csv (a file that is not there), novoice.csv, columns.csv (a vowel column) and
// sub/quiet.csv (phoneme U silent in sub/quiet.wav, its path relative to the manifest), and
// rig.json (a shape mapping without O)
const FailureCase kFailures[] = {
    {"MissingFile", {"analyze", "nowhere.wav"}, 1, "rerez analyze: 'nowhere.wav': no such file"},
    {"UnreadableAudio", {"analyze", "notes.wav"}, 1,
     "rerez analyze: 'notes.wav': cannot read audio: Format not recognised."},
    {"CutShortAudio", {"analyze", "cut.wav"}, 1,
     "rerez analyze: 'cut.wav': the file is cut short: its header announces more audio than it holds"},
    {"AiffCutShort", {"analyze", "cut.aiff"}, 1,
     "rerez analyze: 'cut.aiff': the file is cut short: its header announces more audio than it holds"},
    {"AuCutShort", {"analyze", "cut.au"}, 1,
     "rerez analyze: 'cut.au': the file is cut short: its header announces more audio than it holds"},
    {"Wave64CutShort", {"analyze", "cut.w64"}, 1,
     "rerez analyze: 'cut.w64': the file is cut short: its header announces more audio than it holds"},
    {"NotANumberInAFloatFile", {"analyze", "nan.wav"}, 1,
     "rerez analyze: 'nan.wav': a sample at 0.0625 s is not a number or is infinite"},
    {"FarBeyondFullScale", {"analyze", "loud.wav"}, 1,
     "rerez analyze: 'loud.wav': a sample at 0.0625 s is 1e+30, more than 1000 times full scale"},
    {"FirstBeyondFullScaleLateInTheFile", {"analyze", "late.wav"}, 1,
     "rerez analyze: 'late.wav': a sample at 0.5625 s is 2000, more than 1000 times full scale"},
    {"OggCutShort", {"analyze", "cut.ogg"}, 1, "rerez analyze: 'cut.ogg': the file holds no samples"},
    {"AudioRateTooLow", {"analyze", "slow.wav"}, 1, "rerez analyze: 'slow.wav': the sample rate 999 Hz is below 1000 Hz"},
    {"AudioRateOutOfRange", {"calibrate", "--phoneme", "A=fast.wav", "-o", "p.json"}, 1,
     "rerez calibrate: 'fast.wav': the sample rate 2147483647 Hz is above 384000 Hz"},
    {"ProfileIsADirectory", {"analyze", "-p", ".", "voice.wav"}, 1, "rerez: '.': is a directory, not a JSON file"},
    {"ProfileEndless", {"analyze", "-p", "/dev/zero", "voice.wav"}, 1,
     "rerez: '/dev/zero': more than 64 MiB; no profile or scene is that large"},
    {"ProfileNotUtf8", {"analyze", "-p", "latin1.json", "voice.wav"}, 1, "rerez: latin1.json:69: a string that is not valid UTF-8"},
    {"OutputInAMissingDirectory", {"analyze", "voice.wav", "--strip", "pictures/s.png"}, 1,
     "rerez: 'pictures/s.png': there is no directory 'pictures'"},
    {"OutputIsADirectory", {"springbone", "scene.json", "-o", "."}, 1, "rerez: '.': is a directory"},
    {"PlotOfAnUnknownKind", {"analyze", "voice.wav", "--plot", "p.gif"}, 2,
     "rerez: --plot 'p.gif': a picture is written as .png or .svg"},
    {"StripOfAnotherKind", {"analyze", "voice.wav", "--strip", "s.svg"}, 2,
     "rerez: --strip 's.svg': a texture is written as PNG, .png"},
    {"HeatmapOfAnotherKind", {"analyze", "voice.wav", "--heatmap", "h.jpg"}, 2,
     "rerez: --heatmap 'h.jpg': a texture is written as PNG, .png"},
    {"AnimationOfAnUnknownKind", {"springbone", "scene.json", "--animation", "swing.gif"}, 2,
     "rerez: --animation 'swing.gif': an animation is written as an animated PNG, .png or .apng"},
    {"AnimationTooLong", {"springbone", "scene.json", "--animation", "swing.png", "--steps", "3600"}, 2,
     "rerez: --animation: 3601 frames; an animation holds at most 3600 (fewer --steps or a lower --fps)"},
    {"PictureOfAnUnknownKind", {"springbone", "scene.json", "--picture", "p.jpg"}, 2,
     "rerez: --picture 'p.jpg': a picture is written as .png or .svg"},
    {"PhonemeNameNotUtf8", {"calibrate", "--phoneme", "\xC1=voice.wav", "-o", "p.json"}, 2,
     "rerez: --phoneme '\xC1=voice.wav': the name is not valid UTF-8"},
    {"ProfileWithOtherSettings", {"analyze", "-p", "other.json", "voice.wav"}, 1,
     "rerez: 'other.json': the profile was made with other settings: --mel-channels 26 (not 30)"},
    {"OutputOverInput", {"analyze", "voice.wav", "-o", "./voice.wav"}, 1,
     "rerez: './voice.wav': is an input file; refusing to overwrite it"},
    {"OutputOverInputThroughALink", {"analyze", "voice.wav", "--heatmap", "link.wav"}, 1,
     "rerez: 'link.wav': is an input file; refusing to overwrite it"},
    {"ProfileOverInput", {"calibrate", "--phoneme", "A=voice.wav", "-o", "voice.wav"}, 1,
     "rerez: 'voice.wav': is an input file; refusing to overwrite it"},
    {"MalformedScene", {"springbone", "scene.json"}, 1,
     "rerez: scene.json:4: field models[0].transforms[0].scale: expected an array, found a number"},
    {"NoCommand", {}, 2, "rerez: A subcommand is required (see rerez --help)"},
    {"UnknownOption", {"analyze", "--fast", "voice.wav"}, 2, "rerez: The following argument was not expected: --fast (see rerez --help)"},
    {"UnknownCompareMethod", {"analyze", "--compare", "dot", "voice.wav"}, 2,
     "rerez: --compare: dot not in {l1,l2,cosine} (see rerez --help)"},
    {"TooManyCoefficients", {"analyze", "--coefficients", "30", "voice.wav"}, 2,
     "rerez: --coefficients 30: must be from 1 to one less than --mel-channels (30)"},
    {"FrameRateTooHigh", {"analyze", "--frame-rate", "5000", "voice.wav"}, 2,
     "rerez: --frame-rate: must be above 0 and at most 1000 frames per second"},
    {"TargetRateWithoutPassBand", {"analyze", "--target-rate", "1000", "voice.wav"}, 2,
     "rerez: --target-rate 1000: must be above 1000 and at most 384000 Hz"},
    {"PhonemeWithoutFile", {"calibrate", "--phoneme", "A", "-o", "p.json"}, 2, "rerez: --phoneme 'A': expected NAME=FILE"},
    // NaN compares false with both bounds of a range, and must not slip through as in range
    {"TimeStepNotANumber", {"springbone", "scene.json", "--dt", "nan"}, 2,
     "rerez: --dt: Value nan not in range 1e-06 to 10 (see rerez --help)"},
    {"VoicedLevelNotANumber", {"calibrate", "--phoneme", "A=voice.wav", "-o", "p.json", "--voiced-level", "nan"}, 2,
     "rerez: --voiced-level: Value nan not in range 0 to 1 (see rerez --help)"},
    {"BlendRateInfinite", {"analyze", "voice.wav", "--blend-rate", "inf"}, 2,
     "rerez: --blend-rate: Value inf not in range 0 to 1 (see rerez --help)"},
    {"ProfileOfALaterVersion", {"analyze", "-p", "v3.json", "voice.wav"}, 1,
     "rerez: v3.json:3: field version: version 3 is not known; this tool reads versions 1 and 2"},
    {"ManifestPhonemeNotInTheProfile", {"evaluate", "takes.csv", "-p", "profile.json"}, 1,
     "rerez: takes.csv:3: phoneme 'X' is not in the profile 'profile.json' (A, I, U, E, O, M, F, S)"},
    {"ManifestFileMissing", {"calibrate", "--manifest", "missing.csv", "-o", "p.json"}, 1,
     "rerez: missing.csv:3: 'nowhere.wav' does not exist or is not a file"},
    {"ManifestMissing", {"evaluate", "nowhere.csv"}, 1, "rerez: 'nowhere.csv': no such file"},
    {"ManifestIsADirectory", {"calibrate", "--manifest", "sub", "-o", "p.json"}, 1, "rerez: 'sub': is a directory, not a manifest"},
    {"ManifestVoiceEmpty", {"evaluate", "novoice.csv"}, 1, "rerez: novoice.csv:2: the voice is empty"},
    {"ManifestColumnUnknown", {"calibrate", "--manifest", "columns.csv", "-o", "p.json"}, 1,
     "rerez: columns.csv:1: no column 'phoneme' (expected file,phoneme,voice)"},
    {"PhonemeWithoutVoicedFrames", {"calibrate", "--phoneme", "U=quiet.wav", "--manifest", "sub/quiet.csv", "-o", "p.json"}, 1,
     "rerez: phoneme U: no voiced frame in 'quiet.wav', 'sub/quiet.wav'"},
    // voice.wav is loud, but a ring of 128 samples at 16000 Hz leaves mel channels without a bin
    {"RingTooShortForTheMelChannels", {"calibrate", "--phoneme", "A=voice.wav", "--ring-size", "128", "-o", "p.json"}, 1,
     "rerez: phoneme A: no voiced frame in 'voice.wav': the coefficients of its sound are not finite, as --ring-size 128 is "
     "too short for --mel-channels 30 (a channel gets no spectrum bin); give a larger ring or fewer channels"},
    {"LeavingOutTheOnlyVoice", {"evaluate", "one.csv", "--leave-one-voice-out"}, 1,
     "rerez: 'one.csv': --leave-one-voice-out needs recordings of at least two voices"},
    {"LeavingOutWithAProfile", {"evaluate", "takes.csv", "--leave-one-voice-out", "-p", "profile.json"}, 2,
     "rerez: --profile and --leave-one-voice-out: the profiles are calibrated from the manifest's other voices"},
    {"CalibrateWithoutRecordings", {"calibrate", "-o", "p.json"}, 2,
     "rerez: calibrate needs recordings: --phoneme NAME=FILE or --manifest FILE.csv"},
    {"NoTemplates", {"calibrate", "--phoneme", "A=voice.wav", "--templates", "0", "-o", "p.json"}, 2,
     "rerez: --templates '0': expected a count from 1 to 256 or 'voice'"},
    {"UnknownCueFormat", {"analyze", "--cues", "srt", "voice.wav"}, 2,
     "rerez: --cues 'srt': unknown format; expected one of tsv, json, xml, dat, csv"},
    {"UnknownMapping", {"analyze", "--cues", "tsv", "--mapping", "anime", "voice.wav"}, 2,
     "rerez: --mapping 'anime': no such built-in mapping (vowels, cartoon) and not a .json file"},
    {"MappingLeavesAPhonemeOut", {"analyze", "--cues", "tsv", "--mapping", "rig.json", "voice.wav"}, 1,
     "rerez: mapping 'rig.json': the profile's phoneme 'O' is not mapped to a shape"},
    {"FpsZero", {"analyze", "--cues", "dat", "--fps", "0", "voice.wav"}, 2,
     "rerez: --fps 0: must be above 0 and at most 1000 frames per second"},
    {"FpsNegative", {"analyze", "--cues", "dat", "--fps=-24", "voice.wav"}, 2,
     "rerez: --fps -24: must be above 0 and at most 1000 frames per second"},
    {"CueOptionWithoutCues", {"analyze", "--min-cue", "0.1", "voice.wav"}, 2, "rerez: --min-cue: only with --cues or an -o cue file (.tsv, .xml, .dat)"},
    {"TimelineOptionWithCues", {"analyze", "--cues", "json", "--mfcc", "voice.wav"}, 2,
     "rerez: --mfcc: is for the timeline, which --cues replaces"},
    // a list option takes every name after it when another option follows, the sound file too
    {"DialogTakesTheSoundFile", {"analyze", "--cues", "tsv", "--dialog", "notes.wav", "voice.wav", "-o", "cues.tsv"}, 2,
     "rerez: files is required: --dialog took every name after it as a text; name the inputs before --dialog (see "
     "rerez --help)"},
    {"DialogForEachInput", {"analyze", "--cues", "tsv", "--dialog", "notes.wav", "--dialog", "notes.wav", "voice.wav"}, 2,
     "rerez: --dialog: give one file per input, in the same order (2 for 1 input)"},
};

class Failures : public ToolTest, public ::testing::WithParamInterface<FailureCase> {};

// Every case gets the whole set of files, though it uses only a few of them. That keeps the table
// free of setup and lets one comparison at the end find any file a failed run left behind.
TEST_P(Failures, ExitWithOneLineNamingTheFileOrOption) {
  const FailureCase& c = GetParam();
  WriteWav(Path("voice.wav"), Tone(440, 0.1, 16000), 16000);
  // Kept in memory for two uses: the cut and altered copies are made from these bytes, and after
  // the run voice.wav must still equal them.
  const std::string voice = ReadText(Path("voice.wav"));
  WriteText(Path("notes.wav"), "these are notes, not sound\n");
  std::string other = ReadText(SampleFile("default_profile.json"));
  // 17 is the length of "melChannels": 30 with its quotes. If the sample is ever written
  // differently, find returns npos and replace throws, so the test stops instead of running on an
  // unaltered profile.
  other.replace(other.find("\"melChannels\": 30"), 17, "\"melChannels\": 26");
  WriteText(Path("other.json"), other);
  WriteText(Path("scene.json"), "{\"models\": [{\"name\": \"m\",\n \"transforms\": [\n  {\"name\": \"t\",\n   \"scale\": 2}],\n \"chains\": []}]}\n");
  // The target is relative, so it is looked up in the link's own directory, where voice.wav lies.
  fs::create_symlink("voice.wav", Path("link.wav"));
  // Half of the bytes are dropped from the end, so the header stays whole and goes on announcing
  // the full length.
  WriteText(Path("cut.wav"), voice.substr(0, voice.size() / 2));
  for (const char* format : {"aiff", "au", "w64"}) {
    const fs::path whole = Path(std::string("whole.") + format);
    WriteWav(whole, Tone(440, 0.1, 16000), 16000);
    const std::string bytes = ReadText(whole);
    WriteText(Path(std::string("cut.") + format), bytes.substr(0, bytes.size() / 2));
    fs::remove(whole);
  }
  // A second of sound rather than a tenth. An Ogg file has no length in its header; readers take
  // it from the last page, which lies in the tenth cut off below.
  WriteWav(Path("whole.ogg"), Tone(440, 1, 16000), 16000);
  const std::string ogg = ReadText(Path("whole.ogg"));
  WriteText(Path("cut.ogg"), ogg.substr(0, ogg.size() * 9 / 10));
  fs::remove(Path("whole.ogg"));
  std::vector<float> floats = Tone(440, 0.1, 16000);
  // Sample 1000 at 16000 Hz lies at 0.0625 s, the time in the expected message. The file has to
  // hold floats, as integer samples can store neither NaN nor values beyond full scale.
  floats[1000] = std::nanf("");
  WriteFloatWav(Path("nan.wav"), floats, 16000);
  // Overwrites the NaN, so loud.wav has one fault only.
  floats[1000] = 1e30f;
  WriteFloatWav(Path("loud.wav"), floats, 16000);
  std::vector<float> late = Tone(440, 1, 16000);
  // Sample 9000 lies at 0.5625 s and sample 12000 at 0.75 s. The message must name the earlier
  // one, though the NaN is a fault of another kind; 2000 is beyond the limit of 1000 times full
  // scale.
  late[9000] = 2000;
  late[12000] = std::nanf("");
  WriteFloatWav(Path("late.wav"), late, 16000);
  // Returns a copy of voice.wav with another sample rate, which a WAV header keeps in bytes 24 to
  // 27, lowest byte first: 999 is 0x3E7, so E7 03 00 00. The shift binds tighter than the &, so
  // each byte is shifted down before it is masked.
  auto withRate = [&](uint32_t rate) {
    std::string wav = voice;
    for (int b = 0; b < 4; ++b) wav[static_cast<size_t>(24 + b)] = static_cast<char>(rate >> (8 * b) & 0xFF);
    return wav;
  };
  WriteText(Path("slow.wav"), withRate(999));
  // 2147483647, the largest signed 32-bit number, as the expected message prints it.
  WriteText(Path("fast.wav"), withRate(0x7FFFFFFF));
  std::string latin1 = ReadText(SampleFile("default_profile.json"));
  latin1.replace(latin1.find("\"name\": \"A\""), 11, "\"name\": \"\xC1\"");
  WriteText(Path("latin1.json"), latin1);
  WriteText(Path("profile.json"), ReadText(SampleFile("default_profile.json")));
  std::string v3 = ReadText(SampleFile("default_profile.json"));
  v3.replace(v3.find("\"version\": 2"), 12, "\"version\": 3");
  WriteText(Path("v3.json"), v3);
  // 1600 samples of zero are 0.1 s, as long as voice.wav but without a voiced frame.
  WriteWav(Path("quiet.wav"), std::vector<float>(1600, 0.0f), 16000);
  WriteText(Path("takes.csv"), "file,phoneme,voice\nvoice.wav,A,kenji\nvoice.wav,X,mika\n");
  WriteText(Path("one.csv"), "file,phoneme,voice\nvoice.wav,A,kenji\nvoice.wav,I,kenji\n");
  WriteText(Path("missing.csv"), "file,phoneme,voice\nvoice.wav,A,kenji\nnowhere.wav,A,kenji\n");
  WriteText(Path("novoice.csv"), "file,phoneme,voice\nvoice.wav,A,\n");
  WriteText(Path("columns.csv"), "file,vowel,voice\nvoice.wav,A,kenji\n");
  fs::create_directory(Path("sub"));
  WriteWav(Path("sub/quiet.wav"), std::vector<float>(1600, 0.0f), 16000);
  // Gives phoneme A of sub/quiet.csv a voiced recording, so that U is the only phoneme that can
  // fail.
  WriteWav(Path("sub/voice.wav"), Tone(440, 0.1, 16000), 16000);
  // The paths start from sub, so quiet.wav here is sub/quiet.wav. The message must list it beside
  // the quiet.wav given by --phoneme.
  WriteText(Path("sub/quiet.csv"), "file,phoneme,voice\nvoice.wav,A,kenji\nquiet.wav,U,kenji\n");
  // M, F and S are missing as well, but O comes first among the unmapped phonemes in the profile's
  // order, and the message names that one.
  WriteText(Path("rig.json"), R"({"format": "rerez-shape-mapping", "version": 1, "shapes": ["x", "o"], "rest": "x",
                                  "phonemes": {"A": "o", "I": "o", "U": "o", "E": "o"}})");
  // Taken after the last input is written and before the run, so whatever is new afterwards comes
  // from the run.
  std::set<fs::path> fixture;
  for (const fs::directory_entry& e : fs::directory_iterator(dir_)) fixture.insert(e.path());

  const ToolResult r = Run(c.arguments);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_EQ(OneLine(r), c.message);
  // Matters most for the cases that name voice.wav, or the link to it, as an output: refusing with
  // the right message is not enough if the file was already opened for writing.
  EXPECT_EQ(ReadText(Path("voice.wav")), voice) << "an input was changed";
  for (const fs::directory_entry& e : fs::directory_iterator(dir_))
    EXPECT_TRUE(fixture.count(e.path())) << e.path() << ": a failed run left an output";
}

INSTANTIATE_TEST_SUITE_P(Cases, Failures, ::testing::ValuesIn(kFailures),
                         CaseName());

}  // namespace
}  // namespace rerez::test
