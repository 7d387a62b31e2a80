// The page of --html: the listed photos with their thumbnails, stars and groups,
// made by contact_sheet. Main thread.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "client/photo_previews.h"
#include "common/common.h"
#include "metadata/metadata.h"
#include "service_client/service_client.h"

namespace photo_scorer {

// Writes the page of `listed` (in the order listed, each with its filePath) to
// `file`. `previews` holds the listed photos' previews by their filePath;
// `summaryLine` is the run's summary.
Status writeHtmlPage(const std::string& file, const std::vector<PhotoOutcome>& listed,
                     const std::unordered_map<std::string, PhotoPreview>& previews,
                     const StarThresholds& stars, const std::string& summaryLine);

}  // namespace photo_scorer
