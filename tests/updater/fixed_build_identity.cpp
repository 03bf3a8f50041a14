// The build identity the updater's tests run with, whatever commit the tree is at.
#include "updater/build_identity.h"

const char* build_version() { return "1.0.7"; }
const char* build_commit() { return "0123abc"; }
