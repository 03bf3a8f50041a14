// The boxes that tell a failed open or recording. While a QuietFailures lives (a
// scheduled event starting, with nobody there to answer a box) none of them is shown:
// the failure is kept for the one that started the work to tell and log.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>
#include <vector>

class QuietFailures {
 public:
  QuietFailures();
  ~QuietFailures();
  QuietFailures(const QuietFailures&) = delete;
  QuietFailures& operator=(const QuietFailures&) = delete;
  // The first failure's reason, short enough to be spoken; empty when nothing failed.
  const std::wstring& reason() const;
  // The full texts of the boxes kept back, in order.
  const std::vector<std::wstring>& texts() const;
};

// Shows `text` in a box of `icon` owned by message_owner_window(); while quiet, keeps
// `reason` (when it is the first one) and `text` instead. An empty `reason` marks a
// notice, not a failure.
void tell_failure(const std::wstring& text, const std::wstring& reason, UINT icon);
// A failure that is spoken, not boxed: while quiet it is kept and true is returned, so
// that the caller does not say it twice.
bool keep_quiet_failure(const std::wstring& reason);
