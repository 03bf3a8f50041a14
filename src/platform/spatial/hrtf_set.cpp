/*
 * Reads minimum-phase HRTF data files into an HrtfSet, resamples a set to another output rate, and
 * finds the default file in a folder. load_default_hrtf ties the steps together in order: it picks
 * a file by name and header rate, reads it whole, parses it with read_mhr, checks the cost with
 * hrtf_setup_fits, then resamples it. read_mhr keeps only the field measured nearest to one metre
 * and lays out rings of azimuths by elevation; a mono file gets its right ear from the mirrored
 * left-ear direction. nearest later maps a direction vector onto those rings.
 */
#include "platform/spatial/hrtf_set.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace spatial {

namespace {

constexpr double kPi = 3.14159265358979323846;
// A file larger than this (16 MiB) is not read, and load_default_hrtf reports it as unreadable.
constexpr size_t kMaxFileBytes = 16u << 20;  // the measured sets are well below 1 MiB
// Version 3 stores delays in quarter samples, so its largest byte, 255, gives 63.75; whole-sample
// delays from older versions are clamped to the same value.
constexpr float kMaxDelay = 63.75f;          // samples, as the format allows

// Little-endian reads over a byte buffer. The read methods never check bounds: each read is
// covered by an earlier has() on the same span.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool has(size_t bytes) const { return size - pos >= bytes; }
  uint32_t u8() { return data[pos++]; }
  uint32_t u16() {
    const uint32_t v = data[pos] | (data[pos + 1] << 8);
    pos += 2;
    return v;
  }
  uint32_t u32() {
    const uint32_t v = data[pos] | (data[pos + 1] << 8) | (data[pos + 2] << 16) | (uint32_t(data[pos + 3]) << 24);
    pos += 4;
    return v;
  }
  // Signed 16-bit sample to a float in [-1, 1): 0x8000 gives -1.0.
  float s16() {
    const int16_t v = static_cast<int16_t>(u16());
    return v / 32768.0f;
  }
  float s24() {
    int32_t v = static_cast<int32_t>(data[pos] | (data[pos + 1] << 8) | (data[pos + 2] << 16));
    pos += 3;
    // Sign-extends the 24-bit value: 0xFFFFFF becomes -1, which is -1/8388608.
    if (v & 0x800000) v -= 0x1000000;
    return static_cast<float>(v) / 8388608.0f;
  }
};

// One measured distance: directions is the sum of the azimuth counts of all its elevations.
struct Field {
  uint32_t distance_mm = 0;
  std::vector<int> azimuths;  // per elevation
  int directions = 0;
};

}  // namespace

int HrtfSet::nearest(float x, float y, float z) const {
  // An empty set has no directions; 0 is returned without any lookup.
  if (rings.empty()) return 0;
  const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
  // A zero-length vector counts as straight ahead.
  double ux = 0, uy = 0, uz = -1;
  if (length > 1e-9) {
    ux = x / length;
    uy = y / length;
    uz = z / length;
  }
  // The clamp keeps rounding just past ±1 from making asin return NaN.
  const double elevation = std::asin(std::clamp(uy, -1.0, 1.0)) * 180.0 / kPi;
  size_t ring = 0;
  // The ring whose elevation is closest wins; on a tie the lower ring is kept.
  for (size_t i = 1; i < rings.size(); ++i)
    if (std::fabs(rings[i].elevation_degrees - elevation) < std::fabs(rings[ring].elevation_degrees - elevation))
      ring = i;
  // Ahead gives 0 and right (x = 1) gives 90, so azimuths turn clockwise, as the rings count them.
  double azimuth = std::atan2(ux, -uz) * 180.0 / kPi;
  if (azimuth < 0) azimuth += 360.0;
  const HrtfRing& r = rings[ring];
  // Rounds to the nearest measured step and wraps the last half step to 0: in a ring of 24, 352°
  // gives 23.47, so 23, while 356° gives 23.73, so 24, which wraps to 0.
  const int step = static_cast<int>(std::lround(azimuth / 360.0 * r.count)) % r.count;
  return r.first + step;
}

// Header: magic and version digit, then the rate; version 1 then has one tap-count byte. Version 2
// adds a sample-type byte, and versions 2 and 3 both have channel-type, tap-count and field-count
// bytes. Each field then has its distance (versions 2 and 3) and its azimuth counts per elevation,
// followed by all taps and then all delays. set is written only on success.
bool read_mhr(const uint8_t* data, size_t size, HrtfSet& set, std::string& error) {
  Reader in{data, size};
  if (!in.has(8) || std::memcmp(data, "MinPHR0", 7) != 0 || data[7] < '1' || data[7] > '3') {
    error = "not a minimum-phase HRTF data file";
    return false;
  }
  const int version = data[7] - '0';
  in.pos = 8;
  const auto truncated = [&] {
    error = "the HRTF data file is cut short";
    return false;
  };
  if (!in.has(4)) return truncated();
  const uint32_t rate = in.u32();
  if (rate < 8000 || rate > 384000) {
    error = "the HRTF data file gives an unusable sample rate";
    return false;
  }
  uint32_t sample_bits = 16, channels = 1, length = 0, field_count = 1;
  if (version == 1) {
    if (!in.has(1)) return truncated();
    length = in.u8();
  } else {
    // Version 2 has the sample-type byte as well, so it needs four bytes here and version 3 needs
    // three.
    if (!in.has(version == 2 ? 4 : 3)) return truncated();
    if (version == 2) {
      const uint32_t type = in.u8();
      if (type > 1) {
        error = "the HRTF data file gives an unknown sample type";
        return false;
      }
      sample_bits = type == 0 ? 16 : 24;
    } else {
      sample_bits = 24;
    }
    const uint32_t channel_type = in.u8();
    if (channel_type > 1) {
      error = "the HRTF data file gives an unknown channel type";
      return false;
    }
    // Channel type 0 is mono and 1 is stereo (left, right).
    channels = channel_type + 1;
    length = in.u8();
    field_count = in.u8();
  }
  if (length == 0 || field_count == 0 || field_count > 16) {
    error = "the HRTF data file gives unusable sizes";
    return false;
  }
  std::vector<Field> fields(field_count);
  for (Field& field : fields) {
    if (version > 1) {
      if (!in.has(2)) return truncated();
      field.distance_mm = in.u16();
    } else {
      field.distance_mm = 1000;
    }
    if (!in.has(1)) return truncated();
    const uint32_t elevations = in.u8();
    // The rings are spread evenly from -90 to 90, and at least five elevations keep that division
    // well defined.
    if (elevations < 5 || elevations > 128) {
      error = "the HRTF data file gives an unusable number of elevations";
      return false;
    }
    if (!in.has(elevations)) return truncated();
    for (uint32_t e = 0; e < elevations; ++e) {
      const int azimuths = static_cast<int>(in.u8());
      if (azimuths < 1 || azimuths > 128) {
        error = "the HRTF data file gives an unusable number of azimuths";
        return false;
      }
      field.azimuths.push_back(azimuths);
      field.directions += azimuths;
    }
  }
  size_t total = 0;
  for (const Field& field : fields) total += static_cast<size_t>(field.directions);
  const size_t sample_bytes = sample_bits / 8;
  const size_t tap_bytes = total * length * channels * sample_bytes;
  // Both the tap block and the delay block that follows it (one byte per direction and channel)
  // must lie within the data.
  if (!in.has(tap_bytes) || !in.has(tap_bytes + total * channels)) return truncated();

  // The field nearest to one metre.
  size_t chosen = 0, first = 0, chosen_first = 0;
  // chosen_first is the chosen field's offset, counted in directions, within the file's blocks.
  // Fields at 500 and 1500 mm are equally far from one metre, and the first is kept.
  for (size_t f = 0; f < fields.size(); ++f) {
    // Distance from 1000 mm, taken without unsigned wrap-around.
    const auto off = [](uint32_t d) { return d > 1000 ? d - 1000 : 1000 - d; };
    if (off(fields[f].distance_mm) < off(fields[chosen].distance_mm)) {
      chosen = f;
      chosen_first = first;
    }
    first += static_cast<size_t>(fields[f].directions);
  }
  const Field& field = fields[chosen];

  HrtfSet out;
  out.sample_rate = static_cast<int>(rate);
  out.length = static_cast<int>(length);
  const int elevations = static_cast<int>(field.azimuths.size());
  int index = 0;
  for (int e = 0; e < elevations; ++e) {
    // With five elevations the rings lie at -90, -45, 0, 45 and 90 degrees.
    out.rings.push_back({-90.0f + 180.0f * e / (elevations - 1), index, field.azimuths[e]});
    index += field.azimuths[e];
  }
  const size_t n = static_cast<size_t>(field.directions);
  out.taps.assign(n * 2 * length, 0.0f);
  out.delays.assign(n * 2, 0.0f);
  // in.pos is the start of the tap block; the taps of earlier fields are skipped.
  const size_t tap_start = in.pos + chosen_first * length * channels * sample_bytes;
  const size_t delay_start = in.pos + tap_bytes + chosen_first * channels;

  // The mirror image of a direction: a mono set holds the left ear only.
  const auto mirrored = [&](size_t d) {
    // Azimuth a of a ring maps to (count - a) % count, so 0 stays 0 and, with 24 azimuths, 6 (90°
    // right) maps to 18 (270°).
    for (const HrtfRing& r : out.rings)
      if (d < static_cast<size_t>(r.first + r.count))
        return static_cast<size_t>(r.first) + (r.count - (d - r.first)) % r.count;
    return d;
  };
  // The file stores each direction as taps with the channels interleaved; measured holds them as
  // direction, channel, tap.
  Reader taps{data, size, tap_start};
  std::vector<float> measured(n * channels * length);
  for (size_t d = 0; d < n; ++d)
    for (uint32_t k = 0; k < length; ++k)
      for (uint32_t c = 0; c < channels; ++c)
        measured[(d * channels + c) * length + k] = sample_bytes == 2 ? taps.s16() : taps.s24();
  Reader delays{data, size, delay_start};
  std::vector<float> measured_delay(n * channels);
  for (float& delay : measured_delay) {
    const uint32_t raw = delays.u8();
    // Version 3 stores quarter samples, so raw 10 is 2.5; older versions store whole samples.
    delay = std::min(kMaxDelay, version == 3 ? raw / 4.0f : static_cast<float>(raw));
  }
  for (size_t d = 0; d < n; ++d)
    for (int ear = 0; ear < 2; ++ear) {
      // In a mono set the right ear takes the left-ear response and delay of the mirrored
      // direction.
      const size_t source = channels == 2 ? d : (ear == 0 ? d : mirrored(d));
      const size_t channel = channels == 2 ? static_cast<size_t>(ear) : 0;
      std::copy_n(measured.begin() + static_cast<std::ptrdiff_t>((source * channels + channel) * length), length,
                  out.taps.begin() + static_cast<std::ptrdiff_t>((d * 2 + ear) * length));
      out.delays[d * 2 + ear] = measured_delay[source * channels + channel];
    }
  set = std::move(out);
  return true;
}

namespace {

// The shape of a resampling: the output length, how many outputs come before the
// onset (folded onto the first tap), and the kernel's reach in input samples.
struct Resampling {
  double ratio, cutoff, half_width;
  int length, lead;
};

// ratio is output samples per input sample. Downsampling lowers the cutoff below the input's
// Nyquist, and the kernel's reach grows in step. From 44100 to 48000 Hz with 32 taps: ratio
// 1.0884, half_width 16, length ceil(48 × 1.0884) = 53, lead ceil(17.41) = 18.
Resampling resampling_of(const HrtfSet& set, int sample_rate) {
  Resampling r;
  r.ratio = static_cast<double>(sample_rate) / set.sample_rate;  // output per input sample
  r.cutoff = std::min(1.0, r.ratio);                              // of the input's Nyquist
  r.half_width = 16.0 / r.cutoff;                                 // input samples
  r.length = std::max(1, static_cast<int>(std::ceil((set.length + r.half_width) * r.ratio)));
  r.lead = static_cast<int>(std::ceil(r.half_width * r.ratio));
  return r;
}

// Limits of a set-up: a response the mixing thread convolves in real time, the memory
// of all responses, and the multiply-adds of resampling them (a quarter of a second).
constexpr int kMaxResponseTaps = 1024;
// At most 16 Mi floats for all responses, and 256 Mi multiply-adds of resampling.
constexpr double kMaxTotalTaps = 16.0 * (1 << 20);
constexpr double kMaxResampleWork = 256.0 * (1 << 20);

}  // namespace

bool hrtf_setup_fits(const HrtfSet& set, int sample_rate, std::string& error) {
  // No resampling happens in these cases, as in resample_hrtf, so nothing can be too large.
  if (sample_rate == set.sample_rate || set.sample_rate <= 0 || sample_rate <= 0) return true;
  const Resampling r = resampling_of(set, sample_rate);
  const double responses = static_cast<double>(set.directions()) * 2;
  // The input taps one output reads: the kernel's span, but never more than the response has.
  const double kernel = std::min<double>(set.length, std::floor(2 * r.half_width) + 1);
  if (r.length <= kMaxResponseTaps && responses * r.length <= kMaxTotalTaps &&
      responses * (r.length + r.lead) * kernel <= kMaxResampleWork)
    return true;
  error = "the HRTF data set (" + std::to_string(set.directions()) + " directions of " + std::to_string(set.length) +
          " taps at " + std::to_string(set.sample_rate) + " Hz) is too large to set up at " +
          std::to_string(sample_rate) + " Hz";
  return false;
}

HrtfSet resample_hrtf(const HrtfSet& set, int sample_rate) {
  // The same cases as in hrtf_setup_fits return an unchanged copy.
  if (sample_rate == set.sample_rate || set.sample_rate <= 0 || sample_rate <= 0) return set;
  const Resampling r = resampling_of(set, sample_rate);
  HrtfSet out;
  out.sample_rate = sample_rate;
  out.rings = set.rings;
  // The band-limited response rings on both sides of the measured taps: the tail is
  // kept, and what would come before the onset is folded onto the first tap, so that
  // the response stays causal and keeps its level.
  out.length = r.length;
  const size_t responses = static_cast<size_t>(set.directions()) * 2;
  out.taps.assign(responses * out.length, 0.0f);
  out.delays.resize(set.delays.size());
  // A delay keeps its time: 10 samples at 44100 Hz become 10.88 at 48000 Hz.
  for (size_t i = 0; i < set.delays.size(); ++i) out.delays[i] = static_cast<float>(set.delays[i] * r.ratio);
  // More taps per second carry less each, so that the gain at every frequency stays.
  const double scale = r.cutoff / r.ratio;
  // The kernel of each output tap is the same for every response: computed once.
  struct Span {
    // The input taps one output reads (first, count) and where their weights begin in weights.
    int first, count;
    size_t weights;
  };
  std::vector<Span> spans;
  std::vector<double> weights;
  spans.reserve(static_cast<size_t>(r.lead + out.length));
  // Outputs from -lead up to 0 fall before the onset; t is each output's time in input samples.
  for (int m = -r.lead; m < out.length; ++m) {
    const double t = m / r.ratio;  // in input samples
    // The span is clipped to the measured taps; count is 0 when no tap is within reach.
    const int lo = std::max(0, static_cast<int>(std::ceil(t - r.half_width)));
    const int hi = std::min(set.length - 1, static_cast<int>(std::floor(t + r.half_width)));
    spans.push_back({lo, std::max(0, hi - lo + 1), weights.size()});
    for (int k = lo; k <= hi; ++k) {
      const double x = (t - k) * r.cutoff;
      const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
      // A Hann window: 1 at the centre, falling to 0 at half_width.
      const double window = 0.5 + 0.5 * std::cos(kPi * (t - k) / r.half_width);
      weights.push_back(sinc * window * scale);
    }
  }
  for (size_t i = 0; i < responses; ++i) {
    const float* src = set.taps.data() + i * set.length;
    float* dst = out.taps.data() + i * out.length;
    for (size_t j = 0; j < spans.size(); ++j) {
      const Span& span = spans[j];
      const double* w = weights.data() + span.weights;
      double sum = 0.0;
      for (int k = 0; k < span.count; ++k) sum += src[span.first + k] * w[k];
      // Output j is tap j - lead, so the lead outputs before the onset all add into tap 0.
      dst[std::max(0, static_cast<int>(j) - r.lead)] += static_cast<float>(sum);
    }
  }
  return out;
}

namespace {

// The rate a data file gives in its header, or 0 when it is not such a file.
long header_rate(const std::filesystem::path& path) {
  // The 12 bytes are the magic, the version digit and the four-byte rate; the version is checked
  // only later, by read_mhr.
  std::ifstream file(path, std::ios::binary);
  char head[12] = {};
  if (!file.read(head, sizeof head) || std::memcmp(head, "MinPHR0", 7) != 0) return 0;
  const auto* b = reinterpret_cast<const uint8_t*>(head) + 8;
  return static_cast<long>(b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24));
}

// Releases name the default set differently ("default-44100.mhr" for each rate, or one
// "Default HRTF.mhr"): any data file whose name begins with "default", in any case.
bool is_default_set_name(const std::string& name) {
  const auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  const std::string low = lower(name);
  // At least 11 characters: "default" plus ".mhr", so "default.mhr" itself matches.
  return low.size() >= 11 && low.rfind("default", 0) == 0 && low.substr(low.size() - 4) == ".mhr";
}

}  // namespace

bool load_default_hrtf(const std::string& folder, int sample_rate, HrtfSet& set, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string best;
  long best_rate = 0;
  // An error opening or advancing the directory ends the scan, which then reads as finding no set.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_default_set_name(it->path().filename().string())) continue;
    const long rate = header_rate(it->path());
    if (rate <= 0) continue;
    const auto distance = [&](long r) { return std::labs(r - sample_rate); };
    // Nearest rate wins, and a tie goes to the higher one: for 46050 Hz, 44100 and 48000 are both
    // 1950 away, so 48000 is taken.
    if (best.empty() || distance(rate) < distance(best_rate) ||
        (distance(rate) == distance(best_rate) && rate > best_rate)) {
      best = it->path().string();
      best_rate = rate;
    }
  }
  if (best.empty()) {
    error = "no default HRTF data set (default*.mhr) in " + folder;
    return false;
  }
  std::ifstream file(best, std::ios::binary);
  std::vector<uint8_t> bytes;
  if (file) {
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // An empty file, or one over the size limit, leaves bytes empty and is reported as unreadable.
    if (size > 0 && static_cast<size_t>(size) <= kMaxFileBytes) {
      bytes.resize(static_cast<size_t>(size));
      file.seekg(0);
      file.read(reinterpret_cast<char*>(bytes.data()), size);
      // A short read also empties bytes.
      if (!file) bytes.clear();
    }
  }
  if (bytes.empty()) {
    error = "cannot read " + best;
    return false;
  }
  HrtfSet measured;
  if (!read_mhr(bytes.data(), bytes.size(), measured, error)) {
    // The error from read_mhr is prefixed with the file's path.
    error = best + ": " + error;
    return false;
  }
  if (!hrtf_setup_fits(measured, sample_rate, error)) {
    error = best + ": " + error;
    return false;
  }
  set = resample_hrtf(measured, sample_rate);
  return true;
}

}  // namespace spatial
