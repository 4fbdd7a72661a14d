#pragma once

// The cause of a failed read or write of a standard stream, in Portuguese,
// for the system's error number `err`; nullptr for a cause the program does
// not know, whose text then comes from the system.
const char* cause(int err);
