# Shared by the scripts: installs the Debian packages they need, when any is
# missing. The build and the tests need BLDC_PACKAGES; the program adds
# BLDC_RUN_PACKAGES, the benchmark BLDC_BENCH_PACKAGES, the Debian package
# BLDC_PACKAGE_PACKAGES.

BLDC_PACKAGES=(
  cmake ninja-build g++ pkg-config dpkg-dev
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-charts-dev
  libgtest-dev
  fonts-liberation2 fonts-arphic-uming
  librsvg2-bin desktop-file-utils appstream
  ser2net libmodbus-dev socat python3-pymodbus
)
BLDC_RUN_PACKAGES=(libqt6svg6)
BLDC_BENCH_PACKAGES=(libmodbus-dev xvfb xauth ser2net python3)
BLDC_PACKAGE_PACKAGES=(dpkg-dev file devscripts)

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
