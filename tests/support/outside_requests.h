// The proxy every test program points https at for hosts other than this machine
// (set up in test_main): it takes each connection and closes it at once.
#pragma once

namespace test_offline {

// Connections it has taken so far, from this process and the programs it started.
int outside_tries();

}  // namespace test_offline
