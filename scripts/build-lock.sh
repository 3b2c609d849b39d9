# Sourced by the scripts that build: one command at a time builds in a build folder, so a second
# one never reads the first one's half-written files. The lock is flock(1)'s, on a file in the
# folder; it goes when the holder closes it or ends, however it ends.
#   lock_build_folder FOLDER   takes the folder's lock, first saying so when another command holds it
#   unlock_build_folder        lets it go (for what runs after the build, such as the game itself)
lock_build_folder() {
  mkdir -p "$1"
  exec {build_lock_fd}>>"$1/.build-lock"
  if ! flock --nonblock "$build_lock_fd"; then
    echo "$(basename "$0"): another command is building in $1; waiting for it to finish" >&2
    flock "$build_lock_fd"
  fi
}

unlock_build_folder() {
  exec {build_lock_fd}>&-
}
