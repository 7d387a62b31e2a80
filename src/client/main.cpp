// photo-scorer-client: scores JPEG photos through a photo-scorer service, started by
// the client itself or already running, and lists them best first.
#include "client/client.h"

int main(int argc, char* argv[]) {
  return photo_scorer::runClient(argc, argv, PHOTO_SCORER_VERSION);
}
