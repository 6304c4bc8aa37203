#pragma once

// Runs the windowed application until it quits; returns the process exit code.
int runWindowedApp(int argc, char* argv[]);
