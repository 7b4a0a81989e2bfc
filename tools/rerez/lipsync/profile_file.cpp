// profile_file.cpp: the profile schema of both versions and its checks.
#include "tools/rerez/lipsync/profile_file.h"

#include <cmath>
#include <ostream>

#include "tools/rerez/common/document_format.h"
#include "tools/rerez/common/json_numbers.h"
#include "tools/rerez/common/located_json.h"
#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace {

// Stores a voice profile as JSON and loads it again, with its checks made while reading.
// WriteProfile produces the current version only, while ReadProfile also accepts version 1 and
// turns its single mfcc per phoneme into a list of one template, so callers see one shape. Reading
// goes through JsonField, which lets a failed check point at the field concerned.
// CheckProfileSettings is a separate step that compares a loaded profile with the settings an
// analysis asks for.
constexpr const char* kFormat = "rerez-profile";
constexpr int kVersion = 2;

// The size is checked before any element is read, so a returned vector has exactly `count` values
// and callers can index it by coefficient.
std::vector<float> ReadFloats(const JsonField& field, size_t count) {
  if (field.size() != count) field.Fail("expected " + std::to_string(count) + " numbers, found " + std::to_string(field.size()));
  std::vector<float> values;
  for (size_t i = 0; i < count; ++i) values.push_back(field[i].Float());
  return values;
}

}  // namespace

const char* NormalizationName(Normalization n) { return n == Normalization::Speech ? "speech" : "profile"; }

// Sums in 64 bits because one template may hold up to INT32_MAX frames, and two of those already
// overflow 32 bits.
int64_t PhonemeProfile::Frames() const {
  int64_t frames = 0;
  for (const PhonemeTemplate& t : templates) frames += t.frames;
  return frames;
}

void WriteProfile(const Profile& p, std::ostream& out) {
  nlohmann::ordered_json phonemes = nlohmann::ordered_json::array();
  for (const PhonemeProfile& ph : p.phonemes) {
    nlohmann::ordered_json templates = nlohmann::ordered_json::array();
    for (const PhonemeTemplate& t : ph.templates) templates.push_back({{"mfcc", JsonFloats(t.mfcc)}, {"frames", t.frames}});
    phonemes.push_back({{"name", ph.name}, {"templates", std::move(templates)}});
    // Written only when above 0, since the reader demands a positive number for a "loudest" that
    // is present; left out, the field keeps its default on reading.
    if (ph.loudest > 0) phonemes.back()["loudest"] = JsonFloat(static_cast<float>(ph.loudest));
  }
  nlohmann::ordered_json document = {
      {"format", kFormat},
      {"version", kVersion},
      {"settings",
       {{"ringSize", p.settings.ringSize},
        {"targetSampleRate", p.settings.targetSampleRate},
        {"melChannels", p.settings.melChannels},
        {"coefficients", p.settings.coefficients}}},
      {"normalize", NormalizationName(p.normalize)}};
  // The ordered JSON type keeps insertion order, so the assignments from here on also set the
  // order of the fields in the file.
  if (!p.voices.empty()) document["voices"] = p.voices;
  document["means"] = JsonFloats(p.means);
  document["standardDeviations"] = JsonFloats(p.standardDeviations);
  document["phonemes"] = std::move(phonemes);
  // Non-ASCII names are written as they are, and invalid UTF-8 is replaced, where the default
  // handler would make dump throw.
  out << document.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

Profile ReadProfile(const std::string& path) {
  const JsonField root(ReadLocatedJson(path));
  const int32_t version = CheckDocumentFormat(root, kFormat, "rerez profile", 1, kVersion);
  // Each version has its own list of fields, so "normalize" or "voices" is not accepted in a
  // version 1 document.
  if (version == 1) root.OnlyFields({"format", "version", "settings", "means", "standardDeviations", "phonemes"});
  else root.OnlyFields({"format", "version", "settings", "normalize", "voices", "means", "standardDeviations", "phonemes"});

  Profile p;
  p.version = version;
  const JsonField settings = root["settings"];
  settings.OnlyFields({"ringSize", "targetSampleRate", "melChannels", "coefficients"});
  p.settings.ringSize = settings["ringSize"].Int(2, 1 << 22);
  p.settings.targetSampleRate = settings["targetSampleRate"].Int(1001, kMaxSampleRate);
  p.settings.melChannels = settings["melChannels"].Int(2, 1024);
  // The upper bound uses the melChannels value read just before, so the order of these two lines
  // matters: 30 channels allow 1 to 29 coefficients.
  p.settings.coefficients = settings["coefficients"].Int(1, p.settings.melChannels - 1);
  // Every coefficient vector below, the means, the deviations and each template's mfcc, must have
  // this length.
  const size_t l = static_cast<size_t>(p.settings.coefficients);

  if (version >= 2) {
    const JsonField normalize = root["normalize"];
    const std::string name = normalize.String();
    // "profile" needs no assignment, as it leaves the field at its default, which is also what a
    // version 1 document gets.
    if (name == "speech") p.normalize = Normalization::Speech;
    else if (name != "profile") normalize.Fail("expected \"profile\" or \"speech\"");
    if (root.Has("voices"))
      for (size_t i = 0; i < root["voices"].size(); ++i) p.voices.push_back(root["voices"][i].String());
  }
  p.means = ReadFloats(root["means"], l);
  p.standardDeviations = ReadFloats(root["standardDeviations"], l);
  // Written as "not above 0" so that a NaN would fail as well, which a test for `<= 0` would let
  // through.
  for (size_t i = 0; i < l; ++i)
    if (!(p.standardDeviations[i] > 0)) root["standardDeviations"][i].Fail("a standard deviation must be above 0");

  const JsonField phonemes = root["phonemes"];
  if (phonemes.size() == 0) phonemes.Fail("a profile needs at least one phoneme");
  auto readTemplate = [&](const JsonField& t) {
    // A missing frame count is read as 0, so PhonemeProfile::Frames may be 0 for a profile that
    // has templates.
    return PhonemeTemplate{ReadFloats(t["mfcc"], l), t.Has("frames") ? t["frames"].Int(0, INT32_MAX) : 0};
  };
  for (size_t i = 0; i < phonemes.size(); ++i) {
    const JsonField ph = phonemes[i];
    PhonemeProfile profile;
    // In version 1 the phoneme object doubles as its only template, with "mfcc" and "frames"
    // beside the name, so the same reader is applied to `ph` itself.
    if (version == 1) {
      ph.OnlyFields({"name", "mfcc", "frames"});
      profile.templates.push_back(readTemplate(ph));
    } else {
      ph.OnlyFields({"name", "templates", "loudest"});
      if (ph.Has("loudest")) profile.loudest = ph["loudest"].PositiveFloat();
      const JsonField templates = ph["templates"];
      if (templates.size() == 0) templates.Fail("a phoneme needs at least one template");
      for (size_t t = 0; t < templates.size(); ++t) {
        templates[t].OnlyFields({"mfcc", "frames"});
        profile.templates.push_back(readTemplate(templates[t]));
      }
    }
    profile.name = ph["name"].String();
    // Compares with the phonemes already accepted, so for a repeated name the error points at the
    // later one.
    for (const PhonemeProfile& earlier : p.phonemes)
      if (earlier.name == profile.name) ph["name"].Fail("phoneme '" + profile.name + "' appears twice");
    p.phonemes.push_back(std::move(profile));
  }
  return p;
}

// Gathers all the differences before throwing, so one error lists each option to change. A profile
// made with ring size 1024 and used with 2048 reads "--ring-size 1024 (not 2048)", and further
// differences follow after commas.
void CheckProfileSettings(const Profile& p, const std::string& path, const AnalysisSettings& s) {
  std::string differences;
  auto check = [&](const char* option, int32_t made, int32_t asked) {
    if (made == asked) return;
    differences += (differences.empty() ? "" : ", ") + std::string(option) + " " + std::to_string(made) + " (not " +
                   std::to_string(asked) + ")";
  };
  check("--ring-size", p.settings.ringSize, s.ringSize);
  check("--target-rate", p.settings.targetSampleRate, s.targetSampleRate);
  check("--mel-channels", p.settings.melChannels, s.melChannels);
  check("--coefficients", p.settings.coefficients, s.coefficients);
  if (!differences.empty())
    throw ToolError("'" + path + "': the profile was made with other settings: " + differences);
}

}  // namespace rerez::tool
