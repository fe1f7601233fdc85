#!/usr/bin/env bash
# Makes, afresh in folder $1, the links that the Windows tests of trees
# cannot make under Wine: pics/linked, a symbolic link to the folder
# pics/one, and pics/alias1.bmp to alias6.bmp, links to the file
# pics/one/d.bmp (which the test writes).
set -euo pipefail
folder=$1
rm -rf "$folder"
mkdir -p "$folder/pics/one"
ln -s one "$folder/pics/linked"
for i in 1 2 3 4 5 6; do ln -s one/d.bmp "$folder/pics/alias$i.bmp"; done
