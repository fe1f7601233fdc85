// The cause of an output that failed, in the words the batch tool prints
// after the output's name: "cannot write", "no reader: ...", ...
#pragma once

// The cause for a result code of writing an output (ReplacingFile's begin
// and commit, replacing_file.h), or null for a code that writing does not
// give: then the failure is the input's.
const char* writeFailureCause(int code);
