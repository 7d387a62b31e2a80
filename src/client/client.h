// The photo-scorer client program: reads its command line, then scores the photos
// it names through a service (its own or one already running) and lists them, or
// checks a model, or prunes a score cache. Called once, by main, on the main thread
// before any other thread starts.
#pragma once

namespace photo_scorer {

// Runs the program to its end and gives its exit status; `version` is what
// --version shows.
int runClient(int argc, char* argv[], const char* version);

}  // namespace photo_scorer
