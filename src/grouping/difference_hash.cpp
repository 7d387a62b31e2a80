/*
 * Reduces a picture to 64 comparisons of neighbouring brightness averages, so that likeness
 * becomes a count of differing bits. Because only the order of neighbours counts, a uniform change
 * in brightness mostly leaves the hash alone.
 */
#include <bit>
#include <utility>

#include "grouping/grouping.h"

namespace photo_scorer {

namespace {

// Nine columns give eight neighbouring pairs a row, and eight rows make 64 bits.
constexpr int kCellColumns = 9;
constexpr int kCellRows = 8;

// The pixels [first, end) that cell `cell` of `cells` covers along a side of `side`.
std::pair<int, int> cellSpan(int cell, int cells, int side) {
  // Widened so that the product cannot overflow. A side of 100 in 9 cells gives [0, 11) first and
  // [88, 100) last, without gaps.
  int first = static_cast<int>(static_cast<long long>(cell) * side / cells);
  int end = static_cast<int>(static_cast<long long>(cell + 1) * side / cells);
  // A side shorter than the cell count still gives each cell one pixel.
  return {first, end > first ? end : first + 1};
}

}  // namespace

std::uint64_t differenceHash(std::span<const std::uint8_t> rgb, int width, int height) {
  double brightness[kCellRows][kCellColumns] = {};
  for (int row = 0; row < kCellRows; ++row) {
    auto [firstY, endY] = cellSpan(row, kCellRows, height);
    for (int column = 0; column < kCellColumns; ++column) {
      auto [firstX, endX] = cellSpan(column, kCellColumns, width);
      double sum = 0;
      int count = 0;
      for (int y = firstY; y < endY && y < height; ++y) {
        for (int x = firstX; x < endX && x < width; ++x) {
          const std::uint8_t* pixel = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
          sum += 0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2];
          ++count;
        }
      }
      brightness[row][column] = count > 0 ? sum / count : 0;
    }
  }
  std::uint64_t hash = 0;
  for (int row = 0; row < kCellRows; ++row) {
    for (int column = 0; column + 1 < kCellColumns; ++column) {
      // Equal neighbours leave the bit clear, so a flat picture hashes to 0.
      if (brightness[row][column] > brightness[row][column + 1]) {
        hash |= std::uint64_t{1} << (row * 8 + column);
      }
    }
  }
  return hash;
}

int hashDistance(std::uint64_t a, std::uint64_t b) { return std::popcount(a ^ b); }

}  // namespace photo_scorer
