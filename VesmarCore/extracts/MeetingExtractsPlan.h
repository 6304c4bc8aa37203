#pragma once

// A meeting's goal and chosen extracts: one type, kept with the other extract records.
#include "extracts/ExtractRecords.h"
