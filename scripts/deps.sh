# Installs Debian packages that are missing, through sudo when not root.
# Sourced by the run and test scripts: install_packages NAME...
# Says in one line what it installs; apt's own output is shown only when it
# fails. Another package manager at work (a fresh machine's automatic
# updates, say) holds dpkg's lock: apt then waits for it, up to
# PACKAGE_LOCK_WAIT seconds, instead of giving up at once.
PACKAGE_LOCK_WAIT=${PACKAGE_LOCK_WAIT:-1200}

# The command prefix that runs a command as root: nothing for root, sudo
# for anyone else. Without sudo it says what to ask root for, and fails.
as_root_prefix() {
  as_root=()
  [ "$(id -u)" -eq 0 ] && return 0
  if command -v sudo >/dev/null; then
    as_root=(sudo)
    return 0
  fi
  echo "Installing Debian packages needs root, and there is no sudo here." >&2
  echo "Ask the machine's administrator to run, as root: $*" >&2
  return 1
}

install_packages() {
  local missing=()
  local name
  for name in "$@"; do
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$name")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$PACKAGE_LOCK_WAIT")
  as_root_prefix apt-get install --no-install-recommends "${missing[@]}" || return 1
  echo "Installing Debian packages with apt-get (waiting for the package manager if it is busy): ${missing[*]}"
  local log
  log=$(mktemp)
  if ! "${as_root[@]}" "${apt[@]}" update -qq >"$log" 2>&1 ||
     ! "${as_root[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null >>"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "Installing the packages failed." >&2
    return 1
  fi
  rm -f "$log"
}

# libcups2-dev: the headers of the print queue's library (loaded at run time).
BUILD_PACKAGES=(cmake make g++ libcups2-dev)
# groff-base renders the manual page and mandoc lints it; dpkg-dev and file
# let cpack build the Debian package with its library dependencies; lintian
# checks the package and hardening-check (in devscripts) its program.
# cups-daemon and cups-client: the private print scheduler of the print-queue tests.
# GNU time: the peak memory of a program run on a terminal.
# tmux: a second terminal emulator for the end-to-end terminal tests.
TEST_PACKAGES=(pkg-config libgtest-dev libgmock-dev libvterm-dev libmpfr-dev groff-base dpkg-dev file
  lintian cups-daemon cups-client mandoc devscripts time tmux)
# clang++ builds the fuzz targets; libFuzzer and the sanitizer runtimes for
# clang come with the compiler-rt development package.
FUZZ_PACKAGES=(clang libclang-rt-14-dev pkg-config libvterm-dev)
# The benchmarks: Google Benchmark, and GNU time for the peak resident memory.
BENCH_PACKAGES=(libbenchmark-dev time)

# The web build (scripts/web): Debian's emscripten, node to run its tools,
# the unit tests and the program under node, and npm for the page's
# terminal (xterm.js, from the npm registry through web/package-lock.json).
# A machine whose node comes from elsewhere keeps it (its npm comes with it).
WEB_PACKAGES=(cmake make emscripten)
WEB_NODE_PACKAGES=(nodejs npm)
# The browser tests: chromium headless (driven by puppeteer-core from npm),
# tmux for the native program's screens they are compared with, and
# pdftotext to read the printed paper back.
WEB_TEST_PACKAGES=(chromium tmux poppler-utils)

# Cross builds (scripts/cross): qemu-user runs what is built; each target
# needs Debian's cross compiler for its GNU triplet.
CROSS_PACKAGES=(qemu-user)
cross_compiler_package() { echo "g++-$1"; }
# Windows builds (scripts/cross_windows): Debian's mingw-w64 compilers with
# POSIX threads, and wine64 to run the 64-bit build. (Debian 12's wine64
# runs no 32-bit program; that needs the i386 wine32, which the i686 build
# does without: it is built, not run.) mandoc makes the package's HTML manual.
WINDOWS_CROSS_PACKAGES=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 mandoc)

# The target's own libraries that the unit tests link (GNU MPFR with GMP,
# libvterm) and its C and C++ run-time (with the character set converters
# that the code page 437 check asks for), unpacked from the target
# architecture's Debian packages into a folder of their own, which qemu
# then takes as the target's root: nothing of the target is installed.
# Debian 12 has no riscv64 packages; its unit tests then leave out the
# checks that need these libraries.
TARGET_LIBRARY_PACKAGES=(libmpfr-dev libmpfr6 libgmp-dev libgmp10 libvterm-dev libvterm0 libc6 libstdc++6
  libgcc-s1)
# dpkg --add-architecture takes dpkg's lock too, and dpkg itself does not
# wait for it: asked again every few seconds while another package manager
# holds it, for as long as apt would wait.
add_architecture() {
  local arch=$1 waited=0 log
  log=$(mktemp)
  until "${as_root[@]}" dpkg --add-architecture "$arch" 2>"$log"; do
    if ! grep -q "lock" "$log" || [ "$waited" -ge "$PACKAGE_LOCK_WAIT" ]; then
      cat "$log" >&2
      rm -f "$log"
      return 1
    fi
    [ "$waited" -gt 0 ] || echo "Waiting for the package manager to add the architecture $arch..."
    sleep 5
    waited=$((waited + 5))
  done
  rm -f "$log"
}

unpack_target_libraries() {
  local arch=$1 sysroot=$2
  [ "$(cat "$sysroot/.complete" 2>/dev/null)" = "links inside ${TARGET_LIBRARY_PACKAGES[*]}" ] && return 0
  rm -rf "$sysroot" "$sysroot.debs"
  local added=0
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    as_root_prefix dpkg --add-architecture "$arch" "&&" apt-get update || return 1
    add_architecture "$arch"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$PACKAGE_LOCK_WAIT" \
      update -qq
    added=1
  fi
  local debs="$sysroot.debs" name
  mkdir -p "$debs" "$sysroot"
  # All in one download: each start of apt-get reads the package lists of
  # every architecture again, a few seconds each time.
  if ! (cd "$debs" && apt-get download -qq "${TARGET_LIBRARY_PACKAGES[@]/%/:$arch}" 2>/dev/null); then
    for name in "${TARGET_LIBRARY_PACKAGES[@]}"; do
      apt-cache show "$name:$arch" >/dev/null 2>&1 || echo "no $name for $arch in the package archive" >&2
    done
    # An architecture the archive does not carry is not kept in dpkg's list.
    [ "$added" -eq 0 ] || "${as_root[@]}" dpkg --remove-architecture "$arch"
    return 1
  fi
  for name in "$debs"/*.deb; do dpkg-deb -x "$name" "$sysroot"; done
  # Links that name an absolute path (/lib64/ld64.so.2 on ppc64el) must stay
  # inside the folder: qemu follows them on the host.
  local link
  find "$sysroot" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
    ln -sfn "$sysroot$(readlink "$link")" "$link"
  done
  echo "links inside ${TARGET_LIBRARY_PACKAGES[*]}" >"$sysroot/.complete"
}

# Runs a GoogleTest program (after the words that start it, such as an
# emulator) as SHARDS processes side by side, each with its share of the
# tests, and shows each share's output once it has ended. Fails when any
# share fails. A suite under an emulator runs in one process on one
# processor; shares beside each other use the others.
#   run_test_shards SHARDS COMMAND [ARGUMENT...]
run_test_shards() {
  local shards=$1 logs i failed=0
  shift
  local pids=()
  logs=$(mktemp -d)
  for ((i = 0; i < shards; i++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$@" >"$logs/$i" 2>&1 </dev/null &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || failed=1
    cat "$logs/$i"
  done
  rm -rf "$logs"
  return "$failed"
}
