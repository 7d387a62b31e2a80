// The program's command-line arguments in UTF-8, the form in which the program
// keeps every path. Linux hands them over as they are; Windows hands main() its
// arguments in the system's code page, which cannot spell every name, so they are
// read again from the command line in UTF-16.
//
// Threads: any; the arguments do not change while the program runs.
#pragma once

#include <string>
#include <vector>

namespace photo_scorer {

// The arguments main() was given, `argv[0]` (the program as it was started) first.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace photo_scorer
