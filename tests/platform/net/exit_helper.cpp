// Starts requests, each on a thread of its own, against a server that never answers,
// and exits from the main thread while they wait inside their TLS handshakes, once the
// test says the server has the connections (a line on standard input).
//   net_exit_helper PORT [THREADS]
#include "platform/net/net_internet.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string url = std::string("https://127.0.0.1:") + argv[1] + "/never";
  HINTERNET session = InternetOpenW(L"exit-helper", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  if (!session) return 3;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 1;
  for (int i = 0; i < threads; ++i)
    std::thread([session, url] {
      const std::wstring wide(url.begin(), url.end());
      HINTERNET request = InternetOpenUrlW(session, wide.c_str(), nullptr, 0, 0, 0);
      if (request) InternetCloseHandle(request);
    }).detach();
  char line[16];
  if (!std::fgets(line, sizeof line, stdin)) return 4;
  std::exit(0);
}
