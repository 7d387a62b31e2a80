// The running program's command-line arguments in UTF-8, and its console made to show
// UTF-8 text. Called by the main thread at start-up.
#pragma once

#include <string>
#include <vector>

namespace photo_scorer {

// The arguments main() was given, in UTF-8. Linux hands them over as they are;
// Windows gives main() the arguments in the system's code page, so they are taken
// again from the UTF-16 command line, where every name is whole.
std::vector<std::string> programArguments(int argc, char* argv[]);

// Makes a console the program writes to show the UTF-8 it is sent (Windows' consoles
// take their own code page otherwise); Linux terminals already do.
void showUtf8OnConsole();

}  // namespace photo_scorer
