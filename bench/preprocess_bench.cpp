// preprocessImage against libjpeg-turbo's own full-resolution raw decode of the
// same photo, for camera-like photos of 2, 12 and 24 megapixels, with the
// per-thread workspace reused (as the service runs) and made afresh per photo,
// and for the same photos stored as portraits (Exif orientation 6) turned upright.
// Prints the times, the ratio of the whole function to the decode alone, and the
// peak memory that one call adds to a fresh process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "scorer/scorer.h"
#include "scorer/scorer_harness.h"

namespace photo_scorer {

namespace {

const char* const kPhotos[] = {"photo_2mp", "photo_12mp", "photo_24mp"};

std::string photoFolder() { return std::string(BUILD_DIR) + "/bench/photos"; }

std::map<std::string, std::vector<std::uint8_t>>& photos() {
  static std::map<std::string, std::vector<std::uint8_t>> loaded;
  return loaded;
}

bool loadPhotos() {
  const std::string folder = photoFolder();
  if (!std::filesystem::exists(folder + "/photo_24mp.jpg")) {
    const std::string command =
        "/usr/bin/python3 " + std::string(SOURCE_DIR) + "/bench/make_photos.py " + folder;
    if (std::system(command.c_str()) != 0) return false;
  }
  for (const char* name : kPhotos) {
    std::ifstream in(folder + "/" + name + ".jpg", std::ios::binary);
    photos()[name] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (photos()[name].empty()) return false;
  }
  return true;
}

// The library's decode alone: raw planar samples at full resolution, one band at
// a time into a reused buffer, no colour conversion.
void rawDecode(const std::vector<std::uint8_t>& jpeg, std::vector<std::uint8_t>& buffer) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), jpeg.size());
  jpeg_read_header(&info, TRUE);
  info.raw_data_out = TRUE;
  info.out_color_space = info.jpeg_color_space;
  jpeg_start_decompress(&info);
  std::vector<JSAMPROW> rows[MAX_COMPONENTS];
  JSAMPARRAY planes[MAX_COMPONENTS];
  std::size_t needed = 0;
  for (int c = 0; c < info.num_components; ++c) {
    needed += std::size_t(info.comp_info[c].width_in_blocks) * DCTSIZE *
              info.comp_info[c].v_samp_factor * DCTSIZE;
  }
  buffer.resize(needed);
  std::size_t offset = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const std::size_t width = std::size_t(info.comp_info[c].width_in_blocks) * DCTSIZE;
    for (int r = 0; r < info.comp_info[c].v_samp_factor * DCTSIZE; ++r) {
      rows[c].push_back(&buffer[offset]);
      offset += width;
    }
    planes[c] = rows[c].data();
  }
  while (info.output_scanline < info.output_height) {
    jpeg_read_raw_data(&info, planes, info.max_v_samp_factor * DCTSIZE);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
}

void BM_RawDecode(benchmark::State& state, const char* name) {
  const std::vector<std::uint8_t>& jpeg = photos()[name];
  std::vector<std::uint8_t> buffer;
  for (auto _ : state) {
    rawDecode(jpeg, buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
}

void BM_Preprocess(benchmark::State& state, const char* name) {
  const std::vector<std::uint8_t>& jpeg = photos()[name];
  for (auto _ : state) {
    Result<std::vector<float>> tensor = preprocessImage(jpeg);
    if (!tensor) state.SkipWithError(tensor.error().message().c_str());
    benchmark::DoNotOptimize(tensor);
  }
}

// The photo as a camera stores a portrait: an Exif block of orientation 6 after
// its SOI marker.
std::vector<std::uint8_t> storedAsPortrait(const std::vector<std::uint8_t>& jpeg) {
  static const std::uint8_t kExifSegment[] = {
      0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
      0,    1,    1, 18, 0,   3,   0,   0,   0, 1, 0,   6,   0, 0,  0, 0, 0, 0};
  std::vector<std::uint8_t> portrait(jpeg.begin(), jpeg.begin() + 2);
  portrait.insert(portrait.end(), std::begin(kExifSegment), std::end(kExifSegment));
  portrait.insert(portrait.end(), jpeg.begin() + 2, jpeg.end());
  return portrait;
}

void BM_PreprocessUpright(benchmark::State& state, const char* name) {
  const std::vector<std::uint8_t> jpeg = storedAsPortrait(photos()[name]);
  for (auto _ : state) {
    Result<std::vector<float>> tensor = preprocessImage(jpeg, {.applyOrientation = true});
    if (!tensor) state.SkipWithError(tensor.error().message().c_str());
    benchmark::DoNotOptimize(tensor);
  }
}

void BM_PreprocessFreshWorkspace(benchmark::State& state, const char* name) {
  const std::vector<std::uint8_t>& jpeg = photos()[name];
  for (auto _ : state) {
    PreprocessWorkspace workspace;
    Result<std::vector<float>> tensor = workspace.run(jpeg);
    benchmark::DoNotOptimize(tensor);
  }
}

// Remembers each benchmark's processor time per iteration while printing as usual:
// on a shared machine it is steadier than the wall clock.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With --benchmark_repetitions, the median of the repetitions.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || (run.run_type == Run::RT_Iteration && run.iterations > 0)) {
        milliseconds[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> milliseconds;
};

long residentKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0)
      return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  }
  return -1;
}

// The memory one call adds at its peak, in a child process of its own.
long peakKibOfOneCall(const std::vector<std::uint8_t>& jpeg) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const long before = residentKib("VmRSS:");
    Result<std::vector<float>> tensor = preprocessImage(jpeg);
    benchmark::DoNotOptimize(tensor);
    const long added = residentKib("VmHWM:") - before;
    if (write(pipeEnds[1], &added, sizeof added) != sizeof added) _exit(1);
    _exit(0);
  }
  close(pipeEnds[1]);
  long added = -1;
  if (read(pipeEnds[0], &added, sizeof added) != sizeof added) added = -1;
  close(pipeEnds[0]);
  waitpid(child, nullptr, 0);
  return added;
}

}  // namespace

int runBenchmarks(int argc, char** argv) {
  if (!loadPhotos()) {
    std::fprintf(stderr, "cannot make or read the photos in %s\n", photoFolder().c_str());
    return 1;
  }
  for (const char* name : kPhotos) {
    benchmark::RegisterBenchmark((std::string("RawDecode/") + name).c_str(), BM_RawDecode, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Preprocess/") + name).c_str(), BM_Preprocess, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("PreprocessFreshWorkspace/") + name).c_str(),
                                 BM_PreprocessFreshWorkspace, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("PreprocessUpright/") + name).c_str(),
                                 BM_PreprocessUpright, name)
        ->Unit(benchmark::kMillisecond);
  }
  // Before anything else runs here, so that no earlier photo's pages hide a call's.
  std::map<std::string, long> peakKib;
  for (const char* name : kPhotos) peakKib[name] = peakKibOfOneCall(photos()[name]);

  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nprocessor time per photo\n%-12s %12s %12s %8s %14s %8s %12s %8s %16s\n", "photo",
              "decode ms", "whole ms", "ratio", "fresh ws ms", "ratio", "upright ms", "ratio",
              "peak MiB/call");
  for (const char* name : kPhotos) {
    const double decode = reporter.milliseconds[std::string("RawDecode/") + name];
    const double whole = reporter.milliseconds[std::string("Preprocess/") + name];
    const double fresh = reporter.milliseconds[std::string("PreprocessFreshWorkspace/") + name];
    const double upright = reporter.milliseconds[std::string("PreprocessUpright/") + name];
    if (decode <= 0) continue;
    std::printf("%-12s %12.2f %12.2f %8.3f %14.2f %8.3f %12.2f %8.3f %16.1f\n", name, decode, whole,
                whole / decode, fresh, fresh / decode, upright, upright / decode,
                peakKib[name] / 1024.0);
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace photo_scorer

int main(int argc, char** argv) { return photo_scorer::runBenchmarks(argc, argv); }
