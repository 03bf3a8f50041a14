// Recording what the played stream carries to a file named from a date-and-time
// template: the Record command, the scheduler and the shutdown use these.
#pragma once

#include <ctime>
#include <functional>
#include <string>

// Starts a recording of the played stream, or stops the running one.
void toggle_recording();
// Stops the running recording; nothing when none runs.
void stop_recording();

// The file name (no folder) made from [Recording] Template and Format at the clock's time.
std::wstring make_recording_file_name();
// The template with its named placeholders ("{year}", "{heure}" ...) turned into date codes.
std::wstring expand_template_placeholders(const std::wstring& file_template);

// The played stream went away with the recording's encoder `encoder` on it (the library
// closed the file): the recording ends. Posted by the stream's free sync.
void end_recording_with_its_stream(unsigned encoder);

// Writing the recording's file failed (posted by its encoder): the recording ends with
// what was written and the user is told why.
void end_recording_after_write_failure(unsigned encoder, unsigned long error);

// Local time for recording names; tests set a fixed one, null restores the system clock.
void set_recording_clock(std::function<std::tm()> clock);
