// Per-file resume positions of long files, kept in the database.
#pragma once

#include <string>

// Where `path`, now loaded, was left; 0 to start from the beginning.
double get_resume_position(const std::wstring& path);
// Stores the loaded stream's position under `path`, which must name the loaded entry.
void save_resume_position(const std::wstring& path);
