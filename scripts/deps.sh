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
# Debian package with its library dependencies.
# cups-daemon and cups-client: the private print scheduler of the print-queue tests.
TEST_PACKAGES=(pkg-config libgtest-dev libgmock-dev libvterm-dev libmpfr-dev groff-base dpkg-dev file cups-daemon cups-client)
# clang++ builds the fuzz targets; libFuzzer and the sanitizer runtimes for
# clang come with the compiler-rt development package.
FUZZ_PACKAGES=(clang libclang-rt-14-dev pkg-config libvterm-dev)
# The benchmarks: Google Benchmark, and GNU time for the peak resident memory.
BENCH_PACKAGES=(libbenchmark-dev time)
