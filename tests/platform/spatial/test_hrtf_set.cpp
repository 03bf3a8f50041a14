// The reader of minimum-phase HRTF data files: the set Debian installs, files of each
// version written here with known responses, cut and damaged files, the resampling to
// other rates and the choice of a file in a folder.
#include "platform/spatial/hrtf_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>

namespace {

using spatial::HrtfSet;

// The KEMAR set as each release installs it: Debian 12 one file per rate, Debian 13 one
// "Default HRTF.mhr" of 64 taps at 48 kHz.
struct InstalledSet {
  std::string path;
  int rate = 0, length = 0;
};
InstalledSet installed_set() {
  const std::string folder = "/usr/share/openal/hrtf/";
  for (const InstalledSet& s : {InstalledSet{folder + "default-44100.mhr", 44100, 32},
                                InstalledSet{folder + "Default HRTF.mhr", 48000, 64}})
    if (std::filesystem::exists(s.path)) return s;
  return {folder + "default-44100.mhr", 44100, 32};
}
const std::string kInstalled = installed_set().path;

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file of one field with `rings` elevations of `azimuths` directions; every tap and
// delay follows from its place, so that the reader's order can be checked.
struct Written {
  int version;
  int channels;
  int bits;
  int length = 8;
  int rings = 5;
  int azimuths = 4;
  std::vector<uint8_t> bytes;
  float tap(int direction, int k, int ear) const { return ((direction * 7 + k * 3 + ear * 5) % 41 - 20) / 64.0f; }
  int delay(int direction, int ear) const { return (direction + ear * 3) % 20; }
};

Written write_mhr(int version, int channels, int bits, int rings = 5, int azimuths = 4, int length = 8,
                  uint32_t rate = 48000) {
  Written w{version, channels, bits, length, rings, azimuths};
  std::vector<uint8_t>& b = w.bytes;
  const auto u8 = [&](uint32_t v) { b.push_back(static_cast<uint8_t>(v)); };
  const auto u16 = [&](uint32_t v) { u8(v & 0xFF); u8(v >> 8); };
  const std::string magic = "MinPHR0" + std::to_string(version);
  b.assign(magic.begin(), magic.end());
  for (int i = 0; i < 4; ++i) u8((rate >> (8 * i)) & 0xFF);
  if (version == 1) {
    u8(static_cast<uint32_t>(w.length));
  } else {
    if (version == 2) u8(bits == 16 ? 0 : 1);
    u8(static_cast<uint32_t>(channels - 1));
    u8(static_cast<uint32_t>(w.length));
    u8(1);
    u16(1000);
  }
  u8(static_cast<uint32_t>(w.rings));
  for (int e = 0; e < w.rings; ++e) u8(static_cast<uint32_t>(w.azimuths));
  const int directions = w.rings * w.azimuths;
  for (int d = 0; d < directions; ++d)
    for (int k = 0; k < w.length; ++k)
      for (int c = 0; c < channels; ++c) {
        const int value = static_cast<int>(std::lround(w.tap(d, k, c) * (bits == 16 ? 32768.0 : 8388608.0)));
        u8(value & 0xFF);
        u8((value >> 8) & 0xFF);
        if (bits == 24) u8((value >> 16) & 0xFF);
      }
  for (int d = 0; d < directions; ++d)
    for (int c = 0; c < channels; ++c) u8(static_cast<uint32_t>(w.delay(d, c) * (version == 3 ? 4 : 1)));
  return w;
}

TEST(HrtfSet, ReadsTheInstalledKemarSet) {
  const std::vector<uint8_t> bytes = read_file(kInstalled);
  ASSERT_FALSE(bytes.empty()) << kInstalled;
  HrtfSet set;
  std::string error;
  ASSERT_TRUE(spatial::read_mhr(bytes.data(), bytes.size(), set, error)) << error;
  EXPECT_EQ(set.sample_rate, installed_set().rate);
  EXPECT_EQ(set.length, installed_set().length);
  ASSERT_EQ(set.rings.size(), 19u);
  EXPECT_EQ(set.directions(), 828);
  EXPECT_FLOAT_EQ(set.rings[9].elevation_degrees, 0.0f);
  EXPECT_EQ(set.rings[9].count, 72);
  // To the right, the left ear is the far one: later and weaker.
  const int right = set.nearest(1, 0, 0);
  EXPECT_EQ(right, set.rings[9].first + 18);
  EXPECT_GT(set.delay(right, 0), set.delay(right, 1) + 15);
  const auto energy = [&](int d, int ear) {
    const float* r = set.response(d, ear);
    return std::inner_product(r, r + set.length, r, 0.0);
  };
  EXPECT_GT(energy(right, 1), 4 * energy(right, 0));
  // A mono set mirrors: the left ear to the left is the right ear to the right.
  const int left = set.nearest(-1, 0, 0);
  EXPECT_EQ(set.delay(left, 0), set.delay(right, 1));
  EXPECT_EQ(std::vector<float>(set.response(left, 0), set.response(left, 0) + set.length),
            std::vector<float>(set.response(right, 1), set.response(right, 1) + set.length));
  EXPECT_EQ(set.nearest(0, 1, 0), set.rings[18].first);
  EXPECT_EQ(set.nearest(0, 0, -1), set.rings[9].first);
}

struct VersionCase {
  const char* name;
  int version, channels, bits;
};
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class HrtfVersions : public testing::TestWithParam<VersionCase> {};

TEST_P(HrtfVersions, ReadBackEveryTapAndDelay) {
  const VersionCase& c = GetParam();
  const Written w = write_mhr(c.version, c.channels, c.bits);
  HrtfSet set;
  std::string error;
  ASSERT_TRUE(spatial::read_mhr(w.bytes.data(), w.bytes.size(), set, error)) << error;
  EXPECT_EQ(set.sample_rate, 48000);
  EXPECT_EQ(set.length, w.length);
  ASSERT_EQ(set.directions(), w.rings * w.azimuths);
  EXPECT_FLOAT_EQ(set.rings.front().elevation_degrees, -90.0f);
  EXPECT_FLOAT_EQ(set.rings[2].elevation_degrees, 0.0f);
  const float step = c.bits == 16 ? 1.0f / 32768 : 1.0f / 8388608;
  for (int d = 0; d < set.directions(); ++d)
    for (int ear = 0; ear < 2; ++ear) {
      // Mono sets hold the left ear; the right ear is the mirrored direction's left.
      const int ring = d / w.azimuths, az = d % w.azimuths;
      const int source = c.channels == 2 || ear == 0 ? d : ring * w.azimuths + (w.azimuths - az) % w.azimuths;
      const int channel = c.channels == 2 ? ear : 0;
      EXPECT_FLOAT_EQ(set.delay(d, ear), static_cast<float>(w.delay(source, channel))) << d << " " << ear;
      for (int k = 0; k < w.length; ++k)
        ASSERT_NEAR(set.response(d, ear)[k], w.tap(source, k, channel), step) << d << " " << ear << " " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HrtfVersions,
                         testing::Values(VersionCase{"Version1", 1, 1, 16}, VersionCase{"Version2Mono16", 2, 1, 16},
                                         VersionCase{"Version2Stereo24", 2, 2, 24},
                                         VersionCase{"Version3Mono", 3, 1, 24},
                                         VersionCase{"Version3Stereo", 3, 2, 24}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HrtfSet, RefusesEveryCutOfAFile) {
  const Written w = write_mhr(2, 2, 24);
  for (size_t size = 0; size < w.bytes.size(); ++size) {
    HrtfSet set;
    std::string error;
    ASSERT_FALSE(spatial::read_mhr(w.bytes.data(), size, set, error)) << size;
    EXPECT_FALSE(error.empty());
  }
}

struct DamageCase {
  const char* name;
  size_t offset;
  uint8_t value;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class HrtfDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(HrtfDamage, IsRefused) {
  Written w = write_mhr(2, 1, 16);
  w.bytes[GetParam().offset] = GetParam().value;
  HrtfSet set;
  std::string error;
  EXPECT_FALSE(spatial::read_mhr(w.bytes.data(), w.bytes.size(), set, error));
  EXPECT_FALSE(error.empty());
}

// Offsets in a version 2 file: magic 0..7, rate 8..11, sample type 12, channels 13,
// length 14, fields 15, distance 16..17, elevations 18, azimuths from 19.
INSTANTIATE_TEST_SUITE_P(Bytes, HrtfDamage,
                         testing::Values(DamageCase{"Magic", 3, 'X'}, DamageCase{"Version", 7, '9'},
                                         DamageCase{"Rate", 11, 0x7F}, DamageCase{"SampleType", 12, 2},
                                         DamageCase{"ChannelType", 13, 5}, DamageCase{"NoTaps", 14, 0},
                                         DamageCase{"NoFields", 15, 0}, DamageCase{"FewElevations", 18, 2},
                                         DamageCase{"NoAzimuths", 19, 0}, DamageCase{"MoreAzimuths", 20, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RateCase {
  int from, to;
};
class HrtfResampling : public testing::TestWithParam<RateCase> {};

// Delays scale with the rate, and the level of the response (its sum, the gain at low
// frequencies, over the number of taps per second) stays.
TEST_P(HrtfResampling, KeepsDelaysInTimeAndTheLevel) {
  const std::vector<uint8_t> bytes = read_file(kInstalled);
  HrtfSet set;
  std::string error;
  ASSERT_TRUE(spatial::read_mhr(bytes.data(), bytes.size(), set, error)) << error;
  const HrtfSet out = spatial::resample_hrtf(set, GetParam().to);
  const double ratio = static_cast<double>(GetParam().to) / set.sample_rate;
  EXPECT_EQ(out.sample_rate, GetParam().to);
  EXPECT_GE(out.length, static_cast<int>(std::ceil(set.length * ratio)));
  ASSERT_EQ(out.directions(), set.directions());
  for (int d = 0; d < set.directions(); d += 37)
    for (int ear = 0; ear < 2; ++ear) {
      EXPECT_NEAR(out.delay(d, ear), set.delay(d, ear) * ratio, 1e-3);
      const double before = std::accumulate(set.response(d, ear), set.response(d, ear) + set.length, 0.0);
      const double after = std::accumulate(out.response(d, ear), out.response(d, ear) + out.length, 0.0);
      EXPECT_NEAR(after, before, 0.05 * std::fabs(before) + 0.02) << "direction " << d << " ear " << ear;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, HrtfResampling,
                         testing::Values(RateCase{44100, 88200}, RateCase{44100, 96000}, RateCase{44100, 22050},
                                         RateCase{44100, 32000}),
                         [](const auto& info) { return "To" + std::to_string(info.param.to); });

// The work of a set-up grows with directions x taps x the rate's ratio: a set of
// unusual size is refused at a rate it would take long or much memory to reach, and
// used as it is at its own rate.
TEST(HrtfSet, SetsOfUnusualSizeAreRefusedWhereTheirSetUpWouldBeTooLarge) {
  const struct {
    const char* name;
    int rings, azimuths, length, rate;
    bool fits;
  } cases[] = {
      {"small set, highest rate", 5, 4, 8, 384000, true},
      {"many directions, own rate", 128, 128, 255, 48000, true},
      {"many directions, slightly lower rate", 128, 128, 255, 44100, false},
      {"many directions, twice the rate", 128, 128, 255, 96000, false},
      {"long responses, eight times the rate", 5, 4, 255, 384000, false},
      {"a ring of 64, 64 taps, twice the rate", 5, 64, 64, 96000, true},
  };
  for (const auto& c : cases) {
    const Written w = write_mhr(2, 2, 16, c.rings, c.azimuths, c.length);
    HrtfSet set;
    std::string error;
    ASSERT_TRUE(spatial::read_mhr(w.bytes.data(), w.bytes.size(), set, error)) << c.name << ": " << error;
    error.clear();
    EXPECT_EQ(spatial::hrtf_setup_fits(set, c.rate, error), c.fits) << c.name;
    if (!c.fits)
      EXPECT_NE(error.find(" is too large to set up at " + std::to_string(c.rate) + " Hz"), std::string::npos) << error;
  }
  // The measured set goes to every rate a stream may have.
  const std::vector<uint8_t> bytes = read_file(kInstalled);
  HrtfSet kemar;
  std::string error;
  ASSERT_TRUE(spatial::read_mhr(bytes.data(), bytes.size(), kemar, error)) << error;
  for (int rate : {8000, 22050, 44100, 96000, 192000, 384000})
    EXPECT_TRUE(spatial::hrtf_setup_fits(kemar, rate, error)) << rate << ": " << error;
}

TEST(HrtfSet, ChoosesTheNearestFileOfAFolder) {
  const std::string folder = std::filesystem::temp_directory_path().string() + "/sorvelin-hrtf-" +
                             std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::vector<uint8_t> bytes = write_mhr(3, 2, 24).bytes;
  for (const char* name : {"default-48000.mhr", "other-44100.mhr"})
    std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<std::streamsize>(bytes.size()));
  HrtfSet set;
  std::string error;
  ASSERT_TRUE(spatial::load_default_hrtf(folder, 44100, set, error)) << error;
  EXPECT_EQ(set.sample_rate, 44100);
  ASSERT_TRUE(spatial::load_default_hrtf(folder, 48000, set, error)) << error;
  EXPECT_EQ(set.sample_rate, 48000);
  EXPECT_EQ(set.length, 8);
  std::filesystem::remove(folder + "/default-48000.mhr");
  EXPECT_FALSE(spatial::load_default_hrtf(folder, 44100, set, error));
  EXPECT_NE(error.find(folder), std::string::npos) << error;
  std::filesystem::remove_all(folder);
}

// Debian 13 installs one "Default HRTF.mhr"; its rate is in the file, not in its name.
TEST(HrtfSet, FindsTheDefaultSetByItsHeaderWhateverItsFileIsCalled) {
  const std::string folder = std::filesystem::temp_directory_path().string() + "/sorvelin-hrtf-named-" +
                             std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const auto put = [&](const char* name, const Written& w) {
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(w.bytes.data()), static_cast<std::streamsize>(w.bytes.size()));
  };
  put("Default HRTF.mhr", write_mhr(3, 2, 24, 5, 4, 8, 44100));
  HrtfSet set;
  std::string error;
  ASSERT_TRUE(spatial::load_default_hrtf(folder, 44100, set, error)) << error;
  EXPECT_EQ(set.length, 8);
  // A name's number that its header contradicts does not win.
  put("default-44100.mhr", write_mhr(3, 2, 24, 5, 4, 16, 96000));
  ASSERT_TRUE(spatial::load_default_hrtf(folder, 44100, set, error)) << error;
  EXPECT_EQ(set.sample_rate, 44100);
  EXPECT_EQ(set.length, 8);
  ASSERT_TRUE(spatial::load_default_hrtf(folder, 96000, set, error)) << error;
  EXPECT_EQ(set.length, 16);
  std::filesystem::remove_all(folder);
}

}  // namespace
