#pragma once
// A store used again for another recording without clearing all of its big
// tables: only the cells a recording used are cleared.

#include "recording/store.h"

namespace tracemark {

/// Tells the compiler that the store's cells hold what its memory holds (zeros
/// a constructor with kAlreadyZero left as they were), not what it wrote.
inline void storeMemoryMayHaveChanged(RecordingStore* store) { asm volatile("" : : "r"(store) : "memory"); }

/// Makes store anew for another recording, as a new store would be: the rows
/// of the leads the last recording used are cleared, and the rest of the big
/// tables, zero already, is left untouched. Every writer of wave and deriv
/// writes only those rows (rows 1 to sampleCount of leads 1 to leadCount, set
/// before the first value is read), and a store starts all zero.
void renewStore(RecordingStore& store);

}  // namespace tracemark
