# Sourced by ./run and ./test: installs what is missing, then configures and builds with
# the compiler CXX names (g++ when unset), each compiler in a build folder of its own:
# build/ for the default, build-clang/ when CXX names clang; LUMOX_BUILD_DIR overrides.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
case "$(basename "${CXX:-}")" in
    *clang*) compiler=clang ;;
    *) compiler="" ;;
esac
build="${LUMOX_BUILD_DIR:-$here/build${compiler:+-$compiler}}"

packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-qpa-plugins libgl-dev libboost-dev libpcre2-dev
          libx11-dev fonts-ipafont-gothic iproute2 util-linux procps xdg-utils
          qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
          librsvg2-bin desktop-file-utils appstream dpkg-dev file help2man socat
          libssl-dev openssl tshark liblua5.4-dev)
# clang builds against g++'s libstdc++ headers, which g++ above brings.
if [ "$compiler" = clang ]; then
    packages+=(clang)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    # tshark reads the tests' captures; it needs no capturing rights, so no setuid dumpcap.
    echo "wireshark-common wireshark-common/install-setuid boolean false" | $sudo debconf-set-selections
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -f "$build/build.ninja" ]; then
    # LUMOX_CMAKE_OPTIONS: more options for that first configuration (scripts/sanitize).
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CXX:+"-DCMAKE_CXX_COMPILER=$CXX"} \
        ${LUMOX_CMAKE_OPTIONS:-}
fi
cmake --build "$build" --parallel "$(nproc)"
