# Shared by scripts/run and scripts/test: installs the Debian packages the
# build, the tests and the window need, when any is missing.

BLDC_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6svg6
  libgtest-dev libgmock-dev libbenchmark-dev libmodbus-dev
  fonts-liberation2 fonts-arphic-uming
)

bldc_ensure_packages() {
  local missing=() pkg
  for pkg in "${BLDC_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  ((${#missing[@]})) || return 0
  local sudo=""
  [[ $(id -u) == 0 ]] || sudo=sudo
  echo "Installing missing packages: ${missing[*]}" >&2
  if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}" >&2; then
    $sudo apt-get update -q >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}" >&2
  fi
}
