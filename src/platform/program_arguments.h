// The running program's command-line arguments in UTF-8, the form in which the
// program keeps every path. Called by the main thread at start-up.
#pragma once

#include <string>
#include <vector>

namespace photo_scorer {

// The arguments main() was given, `argv[0]` (the program as it was started) first.
// Linux hands them over as they are; Windows gives main() the arguments in the
// system's code page, which cannot spell every name, so they are taken again from
// the UTF-16 command line, where every name is whole.
std::vector<std::string> programArguments(int argc, char* argv[]);

}  // namespace photo_scorer
