// profile_fuzzer.cpp: any bytes as a phoneme profile; one that reads is written back and read again
// to the same profile.
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "fuzz/fuzz_input.h"
#include "tools/rerez/lipsync/profile_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rerez::tool::Profile profile;
  try {
    const rerez::fuzz::InputFile file(data, size);
    profile = rerez::tool::ReadProfile(file.path());
  } catch (const std::exception&) {
    return 0;
  }
  std::ostringstream written;
  rerez::tool::WriteProfile(profile, written);
  const std::string text = written.str();
  const rerez::fuzz::InputFile again(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // what the tool writes it must read back
  const rerez::tool::Profile reread = rerez::tool::ReadProfile(again.path());
  if (reread.phonemes.size() != profile.phonemes.size() || reread.means != profile.means) std::abort();
  return 0;
}
