// SPDX-License-Identifier: BSD-2-Clause
#include "tools/ovidrax/key_schedule.h"

#include "formats/pictures/source_description.h"
#include "tools/pipeline/parallel_encode.h"

// Rebuilds the key flags of a file indexed by scanning and rewords its "no index:" note; any other
// index source or recorded schedule leaves the file untouched.
void RestoreKeyFlags(AviFile& file) {
  if (file.index_source != AviIndexSource::kScan) return;
  const SourceDescription d = DecodeSourceDescription(file.video.source_description);
  if (d.keys != "64" && d.keys != "all") return;
  // Every flag is overwritten, so a frame off the schedule is cleared too.
  for (std::size_t i = 0; i < file.frames.size(); ++i)
    file.frames[i].keyframe = d.keys == "all" || i % kKeyFrameSpacing == 0;
  for (std::string& note : file.notes)
    if (note.rfind("no index:", 0) == 0)
      note = "no index: key frames placed as the encoder recorded (" +
             std::string(d.keys == "all" ? "every frame" : "every 64th frame") + ")";
}
