// The files a batch reads, as its command line names them: each file input
// as it is given, whatever its name; with -r each folder input as the BMP
// and PNG files below it. The whole tree of every input is listed here,
// before anything is written, so that no output of the run is taken as an
// input of it.
//
// Below a given folder (the folder itself may be hidden, or a link):
// - files are taken by extension, .bmp or .png in any case; the tool's
//   temporaries ("~tv" and 10 letters and digits) have none and are never
//   taken;
// - a name beginning with "." is skipped, file or folder, and on Windows
//   also an entry with the hidden attribute;
// - links to folders are not entered (POSIX: a symbolic link; Windows: a
//   folder with the reparse-point attribute); links to files are taken;
// - -d's folder is not entered where it lies in the tree, so that a second
//   run does not take the first run's outputs;
// - a folder that cannot be read is refused with its cause; the rest of
//   the tree is taken.
// A given folder's files come in the byte order (memcmp) of their paths
// below it, written with '/' between folders on both systems, so that a
// tree gives the same order on each; the inputs themselves keep the
// command line's order.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_options.h"

struct PlannedInput {
    std::string path;  // the file to read, or the folder refused
    // The output's path below -d's folder, before --suffix and --to change
    // its name: the file name for a file given, FOLDER/sub/name (the
    // system's separators) for a file of a given folder's tree.
    std::string outputPart;
    std::string refusal;  // why it is not converted; empty when it is
};

std::vector<PlannedInput> listInputs(const CliOptions& options);

// True when name ends in ".bmp" or ".png", in any case.
bool hasPictureExtension(const std::string& name);

// The name a given folder is made again under in -d's folder: its last
// component as written ("a/b/" gives "b"), or, for "." or "..", or a name
// the separators end, the last component of its absolute path. Empty for
// a root folder, which has none.
std::string ownNameOfFolder(const std::string& folder);
