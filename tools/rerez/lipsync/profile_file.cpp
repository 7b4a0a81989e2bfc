// profile_file.cpp: profile schema, its checks and the calibration arithmetic.
#include "tools/rerez/lipsync/profile_file.h"

#include <cmath>
#include <ostream>

#include "tools/rerez/common/json_numbers.h"
#include "tools/rerez/common/located_json.h"
#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace {

constexpr const char* kFormat = "rerez-profile";
constexpr int kVersion = 1;

std::vector<float> ReadFloats(const JsonField& field, size_t count) {
  if (field.size() != count) field.Fail("expected " + std::to_string(count) + " numbers, found " + std::to_string(field.size()));
  std::vector<float> values;
  for (size_t i = 0; i < count; ++i) values.push_back(field[i].Float());
  return values;
}

}  // namespace

void WriteProfile(const Profile& p, std::ostream& out) {
  nlohmann::ordered_json phonemes = nlohmann::ordered_json::array();
  for (const PhonemeProfile& ph : p.phonemes)
    phonemes.push_back({{"name", ph.name}, {"mfcc", JsonFloats(ph.mfcc)}, {"frames", ph.frames}});
  const nlohmann::ordered_json document = {
      {"format", kFormat},
      {"version", kVersion},
      {"settings",
       {{"ringSize", p.settings.ringSize},
        {"targetSampleRate", p.settings.targetSampleRate},
        {"melChannels", p.settings.melChannels},
        {"coefficients", p.settings.coefficients}}},
      {"means", JsonFloats(p.means)},
      {"standardDeviations", JsonFloats(p.standardDeviations)},
      {"phonemes", std::move(phonemes)}};
  out << document.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

Profile ReadProfile(const std::string& path) {
  const JsonField root(ReadLocatedJson(path));
  root.OnlyFields({"format", "version", "settings", "means", "standardDeviations", "phonemes"});
  if (!root["format"].value().is_string() || root["format"].String() != kFormat)
    root["format"].Fail(std::string("expected \"") + kFormat + "\": this is not a rerez profile");
  const int32_t version = root["version"].Int(1, 1 << 30);
  if (version != kVersion)
    root["version"].Fail("version " + std::to_string(version) + " is not known; this tool reads version " + std::to_string(kVersion));

  Profile p;
  const JsonField settings = root["settings"];
  settings.OnlyFields({"ringSize", "targetSampleRate", "melChannels", "coefficients"});
  p.settings.ringSize = settings["ringSize"].Int(2, 1 << 22);
  p.settings.targetSampleRate = settings["targetSampleRate"].Int(1001, kMaxSampleRate);
  p.settings.melChannels = settings["melChannels"].Int(2, 1024);
  p.settings.coefficients = settings["coefficients"].Int(1, p.settings.melChannels - 1);
  const size_t l = static_cast<size_t>(p.settings.coefficients);

  p.means = ReadFloats(root["means"], l);
  p.standardDeviations = ReadFloats(root["standardDeviations"], l);
  for (size_t i = 0; i < l; ++i)
    if (!(p.standardDeviations[i] > 0)) root["standardDeviations"][i].Fail("a standard deviation must be above 0");

  const JsonField phonemes = root["phonemes"];
  if (phonemes.size() == 0) phonemes.Fail("a profile needs at least one phoneme");
  for (size_t i = 0; i < phonemes.size(); ++i) {
    const JsonField ph = phonemes[i];
    ph.OnlyFields({"name", "mfcc", "frames"});
    PhonemeProfile profile;
    profile.name = ph["name"].String();
    for (const PhonemeProfile& earlier : p.phonemes)
      if (earlier.name == profile.name) ph["name"].Fail("phoneme '" + profile.name + "' appears twice");
    profile.mfcc = ReadFloats(ph["mfcc"], l);
    profile.frames = ph.Has("frames") ? ph["frames"].Int(0, INT32_MAX) : 0;
    p.phonemes.push_back(std::move(profile));
  }
  return p;
}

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

Profile Calibrate(const std::vector<CalibrationTake>& takes, const AnalysisSettings& settings) {
  const size_t l = static_cast<size_t>(settings.coefficients);
  Profile p;
  p.settings = settings;
  std::vector<std::vector<double>> sums;
  std::vector<double> total(l, 0.0);
  int64_t count = 0;
  for (const CalibrationTake& take : takes) {
    size_t index = 0;
    while (index < p.phonemes.size() && p.phonemes[index].name != take.phoneme) ++index;
    if (index == p.phonemes.size()) {
      p.phonemes.push_back(PhonemeProfile{take.phoneme, {}, 0});
      sums.emplace_back(l, 0.0);
    }
    for (const TimelineFrame& f : take.frames) {
      if (!f.voiced) continue;
      for (size_t k = 0; k < l; ++k) {
        sums[index][k] += f.mfcc[k];
        total[k] += f.mfcc[k];
      }
      ++p.phonemes[index].frames;
      ++count;
    }
  }
  for (size_t i = 0; i < p.phonemes.size(); ++i) {
    PhonemeProfile& ph = p.phonemes[i];
    if (ph.frames == 0) {
      std::string files;
      for (const CalibrationTake& take : takes)
        if (take.phoneme == ph.name) files += (files.empty() ? "'" : ", '") + take.file + "'";
      throw ToolError("phoneme " + ph.name + ": no voiced frame in " + files);
    }
    for (size_t k = 0; k < l; ++k) ph.mfcc.push_back(static_cast<float>(sums[i][k] / static_cast<double>(ph.frames)));
  }
  // deviations from the mean in a second pass, which keeps them exact for large, close values
  std::vector<double> squares(l, 0.0);
  for (const CalibrationTake& take : takes)
    for (const TimelineFrame& f : take.frames)
      if (f.voiced)
        for (size_t k = 0; k < l; ++k) {
          const double d = f.mfcc[k] - total[k] / static_cast<double>(count);
          squares[k] += d * d;
        }
  for (size_t k = 0; k < l; ++k) {
    const double mean = total[k] / static_cast<double>(count);
    const float deviation = static_cast<float>(std::sqrt(squares[k] / static_cast<double>(count)));
    if (!(deviation > 0))
      throw ToolError("coefficient " + std::to_string(k + 1) + " has the same value in every voiced frame; record more varied takes");
    p.means.push_back(static_cast<float>(mean));
    p.standardDeviations.push_back(deviation);
  }
  return p;
}

}  // namespace rerez::tool
