#include "core/field_scan.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// "%d": blanks, a sign, digits.
ScanStatus scan_int(const char*& p, int& out) {
  const char* q = p;
  while (std::isspace(static_cast<unsigned char>(*q))) ++q;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*q))) return ScanStatus::MISMATCH;
  long long value = 0;
  bool too_large = false;
  for (; std::isdigit(static_cast<unsigned char>(*q)); ++q) {
    if (!too_large) value = value * 10 + (*q - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) too_large = true;
  }
  if (negative) value = -value;
  if (too_large || value > INT_MAX || value < INT_MIN) return ScanStatus::OUT_OF_RANGE;
  out = static_cast<int>(value);
  p = q;
  return ScanStatus::MATCHED;
}

// "%lf": whatever strtod reads, finite.
ScanStatus scan_double(const char*& p, double& out) {
  char* end = nullptr;
  const double value = std::strtod(p, &end);
  if (end == p) return ScanStatus::MISMATCH;
  if (!std::isfinite(value)) return ScanStatus::OUT_OF_RANGE;
  out = value;
  p = end;
  return ScanStatus::MATCHED;
}

// Reads up to `wanted` fields separated by ':', the last a decimal unless whole_last.
// Returns how many were read, or -1 when one of them was out of range.
int scan_fields(const std::string& text, int wanted, bool whole_last, double* fields) {
  const char* p = text.c_str();
  for (int i = 0; i < wanted; ++i) {
    if (i > 0) {
      if (*p != ':') return i;
      ++p;
    }
    ScanStatus status;
    if (i == wanted - 1 && !whole_last) {
      status = scan_double(p, fields[i]);
    } else {
      int value = 0;
      status = scan_int(p, value);
      fields[i] = value;
    }
    if (status == ScanStatus::OUT_OF_RANGE) return -1;
    if (status == ScanStatus::MISMATCH) return i;
  }
  return wanted;
}

}  // namespace

TimeFields scan_time_fields(const std::string& text, bool whole_last) {
  double f[3] = {};
  int read = scan_fields(text, 3, whole_last, f);
  if (read == 3) return {ScanStatus::MATCHED, f[0] * 3600 + f[1] * 60 + f[2]};
  if (read < 0) return {ScanStatus::OUT_OF_RANGE, 0};
  read = scan_fields(text, 2, whole_last, f);
  if (read == 2) return {ScanStatus::MATCHED, f[0] * 60 + f[1]};
  if (read < 0) return {ScanStatus::OUT_OF_RANGE, 0};
  read = scan_fields(text, 1, false, f);
  if (read == 1) return {ScanStatus::MATCHED, f[0]};
  if (read < 0) return {ScanStatus::OUT_OF_RANGE, 0};
  return {};
}
