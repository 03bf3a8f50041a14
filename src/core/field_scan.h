// Reading "h:m:s"-style times field by field, the way sscanf reads "%d" and "%lf",
// except that a number an int does not hold, or a decimal that is not finite, is a
// refusal rather than a wrapped or infinite value.
#pragma once

#include <string>

enum class ScanStatus { MATCHED, MISMATCH, OUT_OF_RANGE };

struct TimeFields {
  ScanStatus status = ScanStatus::MISMATCH;
  double seconds = 0;
};

// `whole_last`: the last field is an integer ("%d:%d:%d"), else a decimal ("%d:%d:%lf").
// Tries three fields, then two, then a lone decimal; MISMATCH when none reads.
TimeFields scan_time_fields(const std::string& text, bool whole_last);
