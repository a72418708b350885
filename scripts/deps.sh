# Installs, with apt-get, the Debian packages this project needs that are
# missing. Sourced by scripts/run and scripts/test.
need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

BUILD_PACKAGES=(cmake make g++ qt6-base-dev fonts-liberation libmpfr-dev libmpfi-dev)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libmuparser-dev)
# The outside references the checks in tests/references/ run against, and
# clang with its sanitizer and libFuzzer runtimes for the fuzz target.
REFERENCE_PACKAGES=(libcapstone-dev libunicorn-dev libmuparser-dev clang libclang-rt-14-dev)
