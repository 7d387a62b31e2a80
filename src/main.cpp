// Start-up of the photo-scorer service: options, cache, scorer, listener, serving.
#include "common/log.h"

int main() { logFatal("photo-scorer: start-up is not built yet"); }
