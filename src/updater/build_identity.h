// What the running program was built from, set by the build.
#pragma once

// Three numbers joined by dots.
const char* build_version();
// The source commit: 7 lower-case hexadecimal digits, or "unknown" for a build made
// outside a checkout, which never equals a release's commit.
const char* build_commit();
