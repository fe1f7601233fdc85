# Sourced by the whole-process benchmarks (bench/cli_whole_process.sh,
# bench/png_whole_process.sh): their folder on disk for one run, and one
# timed run of a command.

# disk_work_folder BUILD NAME makes a folder BUILD/NAME.XXXXXX for one run,
# sets work and file_system, and removes it on exit. It refuses a folder on
# tmpfs or ramfs, where a flush costs nothing and the outputs' timings would
# leave out the disk.
disk_work_folder() {
    work=$(mktemp -d "$1/$2.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    file_system=$(stat -f -c %T "$work")
    case $file_system in
        tmpfs | ramfs) echo "$work is on $file_system, where a flush costs nothing: use a build tree on a disk" >&2; exit 1 ;;
    esac
}

# One run of COMMAND...: wall microseconds and peak resident kilobytes.
one_run() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -v -o "$work/time.txt" "$@"
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 )) $(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")"
}
