// The program's close has one deadline, taken when it starts and shared by every wait
// of it, so that whatever hangs, all of them together end in time for the exit.
#pragma once

// The close starts: its waits end, all together, `ms` from now. A second call while a
// close is under way keeps the first deadline.
void begin_close_deadline(unsigned ms);
// A window made again: waits take their own limits again.
void end_close_deadline();
// What a wait may take: `own_ms` at most, and during a close no more than is left of
// its deadline (0 once it passed).
unsigned close_wait_ms(unsigned own_ms);
