/*
 * Finds the usable instruction sets by asking the row passes to switch to each entry of one table,
 * which also supplies the names.
 */
#include "support/instruction_sets.h"

namespace {

struct NamedSet {
    InstructionSet set;
    const char* name;
};

// Narrowest first.
const NamedSet SETS[] = {{INSTRUCTION_SET_SCALAR, "scalar"}, {INSTRUCTION_SET_SSE2, "SSE2"},
                         {INSTRUCTION_SET_AVX2, "AVX2"}};

}  // namespace

std::vector<InstructionSet> runnableInstructionSets() {
    std::vector<InstructionSet> runs;
    // A refused set is left out of the list.
    for (const NamedSet& s : SETS)
        if (useRowPassInstructionSet(s.set)) runs.push_back(s.set);
    return runs;
}

const char* instructionSetName(InstructionSet set) {
    for (const NamedSet& s : SETS)
        if (s.set == set) return s.name;
    return "?";
}
