// tracemark-batch: marks recordings without an operator (see control/batch.h).

#include "control/batch.h"

int main(int argc, char** argv) { return tracemark::runBatch(argc, argv); }
