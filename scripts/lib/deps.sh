# Shared by the scripts: installs the Debian packages they need, when any is
# missing. The build and the tests need BLDC_PACKAGES; the program adds
# BLDC_RUN_PACKAGES, the benchmark BLDC_BENCH_PACKAGES, the Debian package
# BLDC_PACKAGE_PACKAGES.

BLDC_PACKAGES=(
  cmake ninja-build g++ pkg-config dpkg-dev
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-charts-dev qt6-svg-dev qt6-base-private-dev
  libgtest-dev
  fonts-liberation2 fonts-arphic-uming
  librsvg2-bin desktop-file-utils appstream
  ser2net libmodbus-dev socat python3-pymodbus
  poppler-utils
  xvfb
)
BLDC_RUN_PACKAGES=(libqt6svg6)
BLDC_BENCH_PACKAGES=(libmodbus-dev xvfb xauth ser2net python3 dbus at-spi2-core python3-dbus python3-gi)
BLDC_PACKAGE_PACKAGES=(dpkg-dev file devscripts lintian)

# Another apt-get or dpkg (an unattended upgrade, a second script) holds
# dpkg's lock: apt waits for it up to this many seconds instead of failing.
BLDC_APT_LOCK_TIMEOUT=600

# Says once, on stderr, that apt is about to wait. Without fuser there is
# no telling whether the lock is held, so it always says so.
bldc_note_apt_lock() {
  [[ -z ${BLDC_APT_LOCK_NOTED:-} ]] || return 0
  if command -v fuser >/dev/null 2>&1; then
    fuser /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock >/dev/null 2>&1 || return 0
  fi
  echo "Waiting for the package manager (another apt or dpkg holds its lock)..." >&2
  BLDC_APT_LOCK_NOTED=1
}

# apt-get ARGS..., as root, waiting for the lock when another holds it.
bldc_apt_get() {
  local sudo=""
  [[ $(id -u) == 0 ]] || sudo=sudo
  bldc_note_apt_lock
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=$BLDC_APT_LOCK_TIMEOUT "$@" >&2
}

bldc_ensure_packages() {
  local missing=() pkg
  for pkg in "${BLDC_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  ((${#missing[@]})) || return 0
  echo "Installing missing packages: ${missing[*]}" >&2
  if ! bldc_apt_get install -y -q "${missing[@]}"; then
    bldc_apt_get update -q
    bldc_apt_get install -y -q "${missing[@]}"
  fi
}
