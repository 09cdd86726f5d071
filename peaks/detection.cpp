#include "peaks/detection.h"

namespace tracemark {

void detectBeats(RecordingStore&) {}
void rebuildBeatTimes(RecordingStore&) {}

}  // namespace tracemark
