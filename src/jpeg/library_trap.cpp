#include "jpeg/library_trap.h"

#include <jerror.h>

namespace photo_scorer {

namespace {

LibraryTrap& trapOf(j_common_ptr info) { return *reinterpret_cast<LibraryTrap*>(info->err); }

void exitWithError(j_common_ptr info) {
  LibraryTrap& trap = trapOf(info);
  trap.corruptData = false;
  trap.code = info->err->msg_code;
  info->err->format_message(info, trap.message);
  std::longjmp(trap.jump, 1);
}

void failOnDamagedData(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace output
  const int code = info->err->msg_code;
  if (code == JWRN_JPEG_EOF) trapOf(info).reachedEnd = true;
  if (code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE || code == JWRN_MUST_RESYNC) {
    LibraryTrap& trap = trapOf(info);
    trap.corruptData = true;
    trap.code = code;
    std::longjmp(trap.jump, 1);
  }
  // The rest (unknown Adobe transform, JFIF revision, stray bytes between segments,
  // a fake end of input after complete scan data) leave the samples intact.
}

void printNothing(j_common_ptr) {}

}  // namespace

void LibraryTrap::clear() {
  code = 0;
  message[0] = '\0';
  corruptData = false;
  reachedEnd = false;
}

jpeg_error_mgr* setUpTrap(LibraryTrap& trap, LibraryWarnings warnings) {
  jpeg_error_mgr* manager = jpeg_std_error(&trap.manager);
  manager->error_exit = exitWithError;
  if (warnings == LibraryWarnings::kDamagedDataFails) manager->emit_message = failOnDamagedData;
  manager->output_message = printNothing;
  return manager;
}

}  // namespace photo_scorer
