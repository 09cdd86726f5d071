#include "recording/preprocess.h"

namespace tracemark {

void preprocessLeads(RecordingStore&, LineSink&) {}

}  // namespace tracemark
