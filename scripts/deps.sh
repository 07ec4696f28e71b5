# Installs Debian packages that are missing, through sudo when not root.
# Sourced by the run and test scripts: install_packages NAME...
install_packages() {
  local missing=()
  local name
  for name in "$@"; do
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$name")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" </dev/null
}

# libcups2-dev: the headers of the print queue's library (loaded at run time).
BUILD_PACKAGES=(cmake make g++ libcups2-dev)
# groff-base renders the manual page; dpkg-dev and file let cpack build the
# Debian package with its library dependencies; lintian checks the package.
# cups-daemon and cups-client: the private print scheduler of the print-queue tests.
TEST_PACKAGES=(pkg-config libgtest-dev libgmock-dev libvterm-dev libmpfr-dev groff-base dpkg-dev file
  lintian cups-daemon cups-client)
# clang++ builds the fuzz targets; libFuzzer and the sanitizer runtimes for
# clang come with the compiler-rt development package.
FUZZ_PACKAGES=(clang libclang-rt-14-dev pkg-config libvterm-dev)
# The benchmarks: Google Benchmark, and GNU time for the peak resident memory.
BENCH_PACKAGES=(libbenchmark-dev time)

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
unpack_target_libraries() {
  local arch=$1 sysroot=$2
  [ "$(cat "$sysroot/.complete" 2>/dev/null)" = "links inside ${TARGET_LIBRARY_PACKAGES[*]}" ] && return 0
  rm -rf "$sysroot" "$sysroot.debs"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  local added=0
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    "${sudo[@]}" dpkg --add-architecture "$arch"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    added=1
  fi
  local debs="$sysroot.debs" name
  mkdir -p "$debs" "$sysroot"
  for name in "${TARGET_LIBRARY_PACKAGES[@]}"; do
    (cd "$debs" && apt-get download -qq "$name:$arch" 2>/dev/null) || {
      echo "no $name for $arch in the package archive" >&2
      # An architecture the archive does not carry is not kept in dpkg's list.
      [ "$added" -eq 0 ] || "${sudo[@]}" dpkg --remove-architecture "$arch"
      return 1
    }
  done
  for name in "$debs"/*.deb; do dpkg-deb -x "$name" "$sysroot"; done
  # Links that name an absolute path (/lib64/ld64.so.2 on ppc64el) must stay
  # inside the folder: qemu follows them on the host.
  local link
  find "$sysroot" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
    ln -sfn "$sysroot$(readlink "$link")" "$link"
  done
  echo "links inside ${TARGET_LIBRARY_PACKAGES[*]}" >"$sysroot/.complete"
}
