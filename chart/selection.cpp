/*
 * Lets the operator point at a chart x: a left press gives its column times 0.001, and a right
 * press keeps 0.5.
 */
#include "chart/selection.h"

#include "chart/plot.h"

namespace tracemark {

void SELINTVL(ChartWindow& chart, float& x) {
    x = 0.5f;
    chart.useCrossHairCursor();
    MouseEvent event = chart.waitOnMouseEvent(kLeftPress | kRightPress);
    if (event.event == kWindowClosedEvent) throw InputEnded{InputEnded::Source::ChartWindow};
    if (event.event == kLeftPress) x = chartXOfColumn(event.x);
}

}  // namespace tracemark
