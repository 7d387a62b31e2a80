/*
 * Checks selectPhotos against tables of small cases, comparing only the paths kept and their
 * order. Both tests start from the same five outcomes, four scored and one failed, and the second
 * adds group marks to them first. The failed photo is expected last in every case, whatever the
 * limits.
 */
#include "client/photo_selection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace photo_scorer {
namespace {

// In report order: best first, then the failed photos.
std::vector<PhotoOutcome> ordered() {
  std::vector<PhotoOutcome> outcomes(5);
  outcomes[0] = {"/p/a.jpg", 8.5f, false, ""};
  // b and c tie at 7.0, so a cut between them shows that the order of the input decides.
  outcomes[1] = {"/p/b.jpg", 7.0f, true, ""};
  outcomes[2] = {"/p/c.jpg", 7.0f, false, ""};
  outcomes[3] = {"/p/d.jpg", 3.25f, false, ""};
  outcomes[4] = {"/p/e.jpg", std::nullopt, false, "cannot read: Permission denied"};
  return outcomes;
}

std::vector<std::string> pathsOf(const std::vector<PhotoOutcome>& outcomes) {
  std::vector<std::string> paths;
  for (const PhotoOutcome& outcome : outcomes) paths.push_back(outcome.filePath);
  return paths;
}

TEST(SelectPhotos, KeepsScoresFromTheLowestOnAndTheBestNThenEveryFailure) {
  struct Case {
    const char* name;
    PhotoSelection selection;
    std::vector<std::string> paths;
  };
  // With both limits, 8.0 leaves only a although three are allowed. The failed photo does not
  // count towards `top`: the best two come back as three paths.
  const Case cases[] = {
      {"everything",
       {std::nullopt, std::nullopt},
       {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/d.jpg", "/p/e.jpg"}},
      {"a lowest score is kept itself",
       {7.0f, std::nullopt},
       {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/e.jpg"}},
      {"the best two, ties in report order",
       {std::nullopt, 2},
       {"/p/a.jpg", "/p/b.jpg", "/p/e.jpg"}},
      {"both", {8.0f, 3}, {"/p/a.jpg", "/p/e.jpg"}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(pathsOf(selectPhotos(ordered(), c.selection)), testing::ElementsAreArray(c.paths))
        << c.name;
  }
}

TEST(SelectPhotos, WithGroupsTopCountsGroupsAndKeepsTheirBest) {
  // a and c in group 1, b alone, d alone.
  std::vector<PhotoOutcome> grouped = ordered();
  // One entry per scored photo; the failed one keeps the group it was built with.
  std::size_t groups[] = {1, 2, 1, 3};
  for (std::size_t i = 0; i < 4; ++i) grouped[i].group = groups[i];
  // c stays unmarked, since a has the higher score in their group.
  grouped[0].bestOfGroup = grouped[1].bestOfGroup = grouped[3].bestOfGroup = true;
  struct Case {
    const char* name;
    PhotoSelection selection;
    std::vector<std::string> paths;
  };
  // The flag alone drops nothing; it takes a `top` to leave c out, even one of 10 where there are
  // only three groups.
  const Case cases[] = {
      {"every photo of every group",
       {std::nullopt, std::nullopt, true},
       {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/d.jpg", "/p/e.jpg"}},
      {"the best of the two best groups",
       {std::nullopt, 2, true},
       {"/p/a.jpg", "/p/b.jpg", "/p/e.jpg"}},
      {"the best of every group",
       {std::nullopt, 10, true},
       {"/p/a.jpg", "/p/b.jpg", "/p/d.jpg", "/p/e.jpg"}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(pathsOf(selectPhotos(grouped, c.selection)), testing::ElementsAreArray(c.paths))
        << c.name;
  }
}

}  // namespace
}  // namespace photo_scorer
