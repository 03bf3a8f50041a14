#include "platform/speech/speech_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Read on every call, so a test (or a user) can point it elsewhere at any time.
void append_line(std::string line) {
  const char* path = std::getenv("SORVELIN_SPEECH_LOG");
  if (!path || !*path) return;
  line += '\n';
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // One write per line, so lines from several processes never interleave.
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace

void speech_log_say(const std::string& utf8_text, bool interrupt) {
  std::string line = interrupt ? "say!\t" : "say\t";
  // A line break inside the text would split the record.
  for (char c : utf8_text) line += (c == '\n' || c == '\r') ? ' ' : c;
  append_line(std::move(line));
}

void speech_log_stop() { append_line("stop"); }
