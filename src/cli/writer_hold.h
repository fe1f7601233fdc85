// A test setting of the batch tool, so that its tests act at a moment they
// choose and nothing depends on timing: with TONVALE_TEST_HOLD set to a
// path, the writer of each picture, once it has written the picture's
// first band, makes the file at that path and waits while it exists. A
// test waits for the file, acts (sends a signal, puts a file at the
// output), and removes it to let the writer go on.
#pragma once

// The environment variable that names the path.
const char HOLD_VARIABLE[] = "TONVALE_TEST_HOLD";

// The path the environment names, or null.
const char* holdPathFromEnvironment();
// Makes the file at path and waits until it is gone. Returns at once when
// it cannot be made (it exists: another picture holds; or its folder is
// missing).
void holdWhileMarked(const char* path);
