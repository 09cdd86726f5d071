#pragma once
// Lead preprocessing: every lead's mean removed, and its slope at every
// millisecond from a moving cubic fit over 15 samples within each second.
//
// The window of sample i of a second spans samples i - 7 .. i + 7 of the same second, cut at both
// ends of the second (8 samples at its first and last sample); x is the position within the
// second, and the slope is the derivative of the fitted cubic at x = i. One coefficient vector
// serves every window of every lead, so a window whose fit fails takes its slope from the
// coefficients the last fit left (all 0 before the first).

#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

/// Centres leads 1..leadCount of wave in place and fills deriv. Messages of
/// the regression go to console, one per affected window, in order.
///
/// Gives, to the bit, the slopes and messages of preprocessLeadsLiteral, but does once per
/// process what depends only on the positions within a second, and fits several neighbouring
/// windows at once.
void preprocessLeads(RecordingStore& store, LineSink& console);

/// How many neighbouring windows preprocessLeads fits at once: it takes the widest the processor
/// runs. Every width gives the same bits.
enum class SlopeLanes { Widest, Eight, Four, Two };

/// preprocessLeads with the given width, so each can be checked on any processor that runs it;
/// false (and nothing done) when this processor does not.
bool preprocessLeadsWith(SlopeLanes lanes, RecordingStore& store, LineSink& console);

/// The first lead (1..leadCount) whose centred samples or slopes (rows
/// 1..sampleCount of wave and deriv) hold a value that is not finite, or 0
/// when every value is finite, as the latest preprocessing of the store found
/// them (it looks at each second as it makes its slopes). Values near the
/// limit of a 32-bit float can make a lead's mean or slopes overflow; such a
/// recording cannot be shown.
int firstNonFiniteLead(const RecordingStore& store);

/// The same preprocessing with one full TRAPL call per window: the reference for
/// preprocessLeads.
void preprocessLeadsLiteral(RecordingStore& store, LineSink& console);

}  // namespace tracemark
