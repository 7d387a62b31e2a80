#include "scorer/scorer.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "jpeg/jpeg.h"
#include "scorer/preprocess_workspace.h"

namespace photo_scorer {

namespace {

// Every value a channel byte can take, normalised with the ImageNet statistics in
// 32-bit floats: ((v / 255) - mean) / standard deviation.
using NormalisedBytes = std::array<std::array<float, 256>, kTensorChannels>;

NormalisedBytes makeNormalisedBytes() {
  NormalisedBytes table;
  for (std::size_t c = 0; c < kTensorChannels; ++c) {
    for (int v = 0; v < 256; ++v) {
      table[c][v] = ((static_cast<float>(v) / 255.0f) - kChannelMean[c]) / kChannelDeviation[c];
    }
  }
  return table;
}

// The tensor takes the colour premultiplied by alpha, as a 16-bit value's high
// byte; every drawn pixel is opaque, so this is the colour itself unless nothing
// was drawn. Written plane by plane, in the tensor's order.
std::vector<float> makeTensor(std::span<const std::uint8_t, kDestinationBytes> destination) {
  static const NormalisedBytes normalised = makeNormalisedBytes();
  std::vector<float> tensor;
  tensor.reserve(kTensorSize);
  for (std::size_t c = 0; c < kTensorChannels; ++c) {
    for (std::size_t i = 0; i < kTensorPlane; ++i) {
      const std::uint32_t alpha = destination[i * 4 + 3];
      const std::uint32_t premultiplied = (destination[i * 4 + c] * 257u * alpha / 255u) >> 8;
      tensor.push_back(normalised[c][premultiplied]);
    }
  }
  return tensor;
}

// The workspaces of the threads that have one. They are held here rather than as
// objects in each thread's own storage: mingw-w64 frees a thread's own storage
// before the destructors of the objects in it run, so such a destructor would
// read freed memory. Never destroyed: threads may end while the process exits.
struct ThreadWorkspaces {
  std::mutex mutex;
  std::map<std::thread::id, std::unique_ptr<PreprocessWorkspace>> byThread;
};

ThreadWorkspaces& threadWorkspaces() {
  static ThreadWorkspaces* const workspaces = new ThreadWorkspaces();
  return *workspaces;
}

// Frees the calling thread's workspace as the thread ends; holds nothing itself.
struct WorkspaceRelease {
  ~WorkspaceRelease() {
    ThreadWorkspaces& workspaces = threadWorkspaces();
    std::lock_guard lock(workspaces.mutex);
    workspaces.byThread.erase(std::this_thread::get_id());
  }
};

// A workspace for the calling thread, freed when the thread ends.
PreprocessWorkspace& newThreadWorkspace() {
  thread_local WorkspaceRelease release;
  ThreadWorkspaces& workspaces = threadWorkspaces();
  std::lock_guard lock(workspaces.mutex);
  std::unique_ptr<PreprocessWorkspace>& workspace = workspaces.byThread[std::this_thread::get_id()];
  workspace = std::make_unique<PreprocessWorkspace>();
  return *workspace;
}

}  // namespace

Result<std::vector<float>> PreprocessWorkspace::run(std::span<const std::uint8_t> data,
                                                    PhotoTurn turn) {
  Result<JpegStructure> structure = scanJpegMarkers(data, turn);
  if (!structure) return std::unexpected(structure.error());
  const DecodedLayout& layout = structure->layout;
  const bool drawn = layout.width > 0 && layout.height > 0;
  if (drawn) resampler_.start(layout);
  if (Status decoded = decoder_.decode(data, *structure, resampler_); !decoded) {
    return std::unexpected(decoded.error());
  }
  if (drawn) {
    resampler_.finish(destination_);
  } else {
    destination_.fill(0);  // transparent black
  }
  return makeTensor(destination_);
}

Result<std::vector<float>> preprocessImage(std::span<const std::uint8_t> data,
                                           ScorerSettings settings) {
  thread_local PreprocessWorkspace* workspace = nullptr;
  if (workspace == nullptr) workspace = &newThreadWorkspace();
  return workspace->run(data,
                        settings.applyOrientation ? PhotoTurn::kUpright : PhotoTurn::kAsStored);
}

}  // namespace photo_scorer
