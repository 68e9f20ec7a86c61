# Sourced by the run and test scripts: installs the Debian packages the
# project needs, skipping those already present.

MeterPackages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-serialport-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-liberation2 clang-format-14
    ser2net libyaml-cpp-dev libmosquitto-dev mosquitto mosquitto-clients openssl
    dpkg-dev lintian desktop-file-utils appstream xvfb xauth xdotool
    clang-14 libclang-rt-14-dev
)

install_packages() {
    local missing=()
    local p
    for p in "${MeterPackages[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        $sudo apt-get update -qq
        $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}
