// The client's command line: what to score, through which service, and how to show it.
// Each option is one row of the table of option_table.h, from which both the parser
// and the usage text are made; what they fill is client_options.h's. Parsing is for the main thread
// before any other thread starts (getopt keeps its position in globals).
#pragma once

#include <string>

#include "client/client_options.h"
#include "common/common.h"

namespace photo_scorer {

// Parses argv. `defaultJobs`, `defaultCache`, `defaultLib` and `defaultModel` (none
// when empty) fill options left out. An error's text is one line for the user,
// without the program name.
Result<ParsedCommand> parseCommandLine(int argc, char* const argv[], int defaultJobs,
                                       const std::string& defaultCache,
                                       const std::string& defaultLib = {},
                                       const std::string& defaultModel = {});

// The --help text, for standard output.
std::string clientUsageText(const std::string& program, const std::string& defaultCache,
                            const std::string& defaultLib = {},
                            const std::string& defaultModel = {});

}  // namespace photo_scorer
