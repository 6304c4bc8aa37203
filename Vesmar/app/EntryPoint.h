#pragma once

// The process entry: locks the speech libraries' own network access, then becomes the
// "--replay" measuring mode, the "--screenshots" tour or the windowed application, as the
// first argument says (exact match only). Returns the process exit code.
int runEntryPoint(int argc, char* argv[]);
