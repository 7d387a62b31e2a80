/*
 * Copies the argc entries of argv into strings the caller owns.
 */
#include "platform/program_arguments.h"

namespace photo_scorer {

std::vector<std::string> programArguments(int argc, char* argv[]) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace photo_scorer
