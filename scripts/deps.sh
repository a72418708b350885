# Installs, with apt-get, the Debian packages this project needs that are
# missing. Sourced by scripts/run and scripts/test.
need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    local started=$SECONDS
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get -o Acquire::Retries=3 update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o Acquire::Retries=3 install -y -qq --no-install-recommends "${missing[@]}"
    echo "installed in $((SECONDS - started)) s"
  fi
}

# libedit-dev: the console's line editor at a terminal; libmpfi-dev: the
# intervals of the value check and of the exact values a sweep decides; libplplot-dev and
# its cairo driver: the sweep's picture, SVG and PNG (plot/).
BUILD_PACKAGES=(cmake make g++ pkg-config qt6-base-dev fonts-liberation libmpfr-dev libedit-dev
                libmpfi-dev libplplot-dev plplot-driver-cairo)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libmuparser-dev)
# The outside references the checks in tests/references/ run against (found
# through pkg-config, which the build needs for libedit too), and clang with
# its sanitizer and libFuzzer runtimes for the fuzz target.
REFERENCE_PACKAGES=(libcapstone-dev libunicorn-dev libmuparser-dev clang libclang-rt-14-dev)
