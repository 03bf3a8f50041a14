// What tests may ask the library beyond its public calls.
#pragma once

// Channels of every kind (streams, sources owned by other streams, recordings) not yet freed.
int audiolib_live_channel_count();
