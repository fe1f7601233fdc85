// The instruction sets of the row passes that this processor runs, for the
// tests that check the passes on each of them.
#pragma once

#include <vector>

#include "colour/row_pass.h"

// Every set the processor runs, narrowest first. Tries each in turn, so the
// passes are left at the widest.
std::vector<InstructionSet> runnableInstructionSets();

// "scalar", "SSE2" or "AVX2", for the tests' messages.
const char* instructionSetName(InstructionSet set);
