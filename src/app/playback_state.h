// The play list, its current entry and position, kept in the settings file from one
// run to the next (RememberState).
#pragma once

// At the main window's destruction, after the resume position was saved.
void save_playback_state();
// Once after the main window is shown, when no file was given: the saved play list
// comes back and its current entry plays from where it was left.
void load_playback_state();
