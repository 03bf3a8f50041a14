// The file types the program opens for the user: each extension's type defaults to the
// program's desktop entry, so that opening such a file starts it (or hands the file to
// the running instance).
#pragma once

#include <cstddef>

constexpr size_t kFileTypeCount = 49;
extern const wchar_t* const g_file_types[kFileTypeCount];

// True when the extension's type defaults to the program for this user.
bool is_extension_registered(const wchar_t* extension);
// On: the program's entry (its current path) is written and made the default for the
// extension's type. Off: the program is taken out of that type's defaults. Either way
// the desktop is told afterwards.
void set_file_association(const wchar_t* extension, bool on);
// Every extension of the table that is not registered, in table order, then the desktop
// told once. A type that could not be registered is said and logged once for them all,
// naming the file that could not be changed.
void register_all_file_types();
// Every extension of the table that is registered; the defaults of other programs stay.
// A failure is told as for registering.
void unregister_all_file_types();
// True when the last registration left types unregistered, till the next change.
bool file_types_registration_failed();

// The same on a worker, so that the window never waits on the files or the desktop's
// tools; changes asked for meanwhile run after it, the last one winning.
void register_file_types_later(bool on);
// True while a change asked for later is not done.
bool file_types_busy();
// For the close: the desktop's tool under way is ended and none is started, what was
// asked after the change under way is dropped; waits at most `ms` for it to end. True when
// the worker is gone (changes may then be asked again).
bool stop_file_types(unsigned ms);
