#pragma once

class QQmlApplicationEngine;

namespace vesmar {

class ViewEnvironment;

// Loads the main window over the views' environment as the application shows it: the
// windows' icon, the engine that never reaches the network and draws the symbols, the
// window's file. False when the window did not load.
bool loadMainWindow(QQmlApplicationEngine& engine, ViewEnvironment& environment);

} // namespace vesmar

// Runs the windowed application until it quits; returns the process exit code.
int runWindowedApp(int argc, char* argv[]);
