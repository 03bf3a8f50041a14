// Starts the desktop's speech server when none runs at its default place, as screen
// readers do. Called on the speech thread only.
#pragma once

#include "platform/speech/ssip_connection.h"

// Runs "speech-dispatcher --spawn" for the address and waits for it to be ready, until
// the deadline or a wake on `wake_fd`; a start that takes longer is killed. True when it
// reported a running server.
bool spawn_speech_server(const SpeechServerAddress& address, int wake_fd, SsipConnection::Clock::time_point deadline);
