#!/usr/bin/env bash
# Builds the static Windows (x86-64, MinGW-w64 with POSIX threads) prefix of the libraries the
# whole program needs: zlib, libpng, OpenSSL (libcrypto, libssl), libcurl, libzip and wxMSW 3.2
# with its web view, from Debian's own source packages with Debian's patches applied.
#
#   tools/windows-deps/build.sh [--print-prefix]
#
# The prefix lives outside the clone, in $VARNEL_WINDOWS_DEPS_CACHE (default
# /var/cache/varnel-windows-deps when writable, else ~/.cache/varnel-windows-deps), in a folder
# named after a digest of this script's code (which pins every version and flag) and of the cross
# compiler's version. A later run with the same digest finds the finished prefix and does
# nothing, so CI on one machine builds it once. Source packages come through a private apt
# state in the cache; the system's apt configuration is not touched. Prints the prefix last.
# VARNEL_JOBS limits parallel jobs.
set -euo pipefail
shopt -s inherit_errexit

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
HOST=x86_64-w64-mingw32
CC=$HOST-gcc-posix
CXX=$HOST-g++-posix
JOBS="${VARNEL_JOBS:-$(nproc)}"

# Debian 12 source package versions.
ZLIB_VERSION=1:1.2.13.dfsg-1
LIBPNG_VERSION=1.6.39-2+deb12u5
OPENSSL_VERSION=3.0.20-1~deb12u2
CURL_VERSION=7.88.1-10+deb12u15
LIBZIP_VERSION=1.7.3-1
WX_VERSION=3.2.2+dfsg-2

say() { printf '[windows-deps] %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

if [[ -n "${VARNEL_WINDOWS_DEPS_CACHE:-}" ]]; then
    CACHE="$VARNEL_WINDOWS_DEPS_CACHE"
elif mkdir -p /var/cache/varnel-windows-deps 2>/dev/null && [[ -w /var/cache/varnel-windows-deps ]]; then
    CACHE=/var/cache/varnel-windows-deps
else
    CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/varnel-windows-deps"
fi
mkdir -p "$CACHE"
command -v "$CXX" >/dev/null || die "$CXX is missing (Debian package g++-mingw-w64-x86-64-posix)"
# Comments do not count: editing them keeps the prefix.
KEY="$( { grep -v '^[[:space:]]*#' "${BASH_SOURCE[0]}"; "$CXX" --version | head -n1; } |
    sha256sum | cut -c1-16)"
PREFIX="$CACHE/$KEY"

if [[ "${1:-}" == --print-prefix ]]; then
    echo "$PREFIX"
    exit 0
fi

# Several worktrees or CI runs may ask at once: one builds, the others wait and reuse it.
exec 8>"$CACHE/$KEY.lock"
flock 8
if [[ -f "$PREFIX/.complete" ]]; then
    touch "$PREFIX/.complete"
    echo "$PREFIX"
    exit 0
fi

T0=$(date +%s)
BUILD="$CACHE/build-$KEY"
LOGS="$CACHE/logs-$KEY"
SRC="$CACHE/sources"
rm -rf "$PREFIX" "$BUILD" "$LOGS"
mkdir -p "$PREFIX/lib" "$PREFIX/include" "$BUILD" "$LOGS" "$SRC"
say "building the Windows libraries into $PREFIX ($JOBS jobs; logs in $LOGS)"

step() { say "[+$(($(date +%s) - T0)) s] $*"; }
run() { # run LOG COMMAND...: output into the log, its end shown on failure
    local log="$LOGS/$1.log"
    shift
    if ! "$@" >>"$log" 2>&1; then
        say "failed: $*"
        tail -n 30 "$log" >&2
        exit 1
    fi
}

# ---- sources: Debian's source packages through a private apt state -----------------------
APT="$CACHE/apt"
APT_OPTS=(-o Dir::Etc::sourcelist="$APT/sources.sources" -o Dir::Etc::sourceparts=/nonexistent
    -o Dir::State::Lists="$APT/lists" -o Dir::Cache="$APT/cache" -o APT::Sandbox::User=root
    -o Debug::NoLocking=1)
apt_ready=
fetch() { # fetch PACKAGE VERSION: prints the .dsc
    local pkg="$1" version="$2" dsc
    dsc="$SRC/${pkg}_${version#*:}.dsc"
    if [[ ! -f "$dsc" ]]; then
        if [[ -z "$apt_ready" ]]; then
            # The mirror the system's apt already uses for bookworm.
            local mirror="${VARNEL_DEBIAN_MIRROR:-}"
            [[ -n "$mirror" ]] || mirror="$(awk '/^URIs:/ { u = $2 }
                /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") { print u; exit } }' \
                /etc/apt/sources.list.d/*.sources 2>/dev/null || true)"
            [[ -n "$mirror" ]] || mirror="$(grep -hE '^deb .* bookworm( |$)' /etc/apt/sources.list \
                2>/dev/null | grep -oE 'https?://[^ ]+' | head -n1 || true)"
            [[ -n "$mirror" ]] || die "no bookworm mirror in apt's sources; set VARNEL_DEBIAN_MIRROR"
            mkdir -p "$APT/lists/partial" "$APT/cache/archives/partial"
            printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: %s\n' \
                "$mirror" /usr/share/keyrings/debian-archive-keyring.gpg >"$APT/sources.sources"
            run apt apt-get "${APT_OPTS[@]}" update
            apt_ready=1
        fi
        if ! (cd "$SRC" && apt-get "${APT_OPTS[@]}" source --download-only "$pkg=$version" \
            >>"$LOGS/apt.log" 2>&1); then
            # A Debian point release replaces a version on the mirror: the pins above move on.
            local now
            now="$(apt-cache "${APT_OPTS[@]}" showsrc "$pkg" 2>/dev/null |
                sed -n 's/^Version: //p' | sort -V | tail -n1 || true)"
            die "the source package $pkg $version could not be fetched${now:+; the mirror has $now,"\
" pin that version in ${BASH_SOURCE[0]}} (see $LOGS/apt.log)"
        fi
    fi
    [[ -f "$dsc" ]] || die "the source package $pkg $version was not fetched (see $LOGS/apt.log)"
    echo "$dsc"
}
unpack() { # unpack DSC NAME: a fresh tree with Debian's patches applied
    run "$2" dpkg-source --no-copy -x "$1" "$BUILD/$2"
}

cat >"$PREFIX/toolchain.cmake" <<TC
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $CC)
set(CMAKE_CXX_COMPILER $CXX)
set(CMAKE_RC_COMPILER $HOST-windres)
set(CMAKE_FIND_ROOT_PATH "$PREFIX" /usr/$HOST)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TC
CMAKE_COMMON=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$PREFIX/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF -DZLIB_LIBRARY="$PREFIX/lib/libz.a"
    -DZLIB_INCLUDE_DIR="$PREFIX/include" -Wno-dev)

# The fetches run first, one after another; the builds of independent libraries overlap.
DSC_ZLIB=$(fetch zlib "$ZLIB_VERSION")
DSC_PNG=$(fetch libpng1.6 "$LIBPNG_VERSION")
DSC_SSL=$(fetch openssl "$OPENSSL_VERSION")
DSC_CURL=$(fetch curl "$CURL_VERSION")
DSC_ZIP=$(fetch libzip "$LIBZIP_VERSION")
DSC_WX=$(fetch wxwidgets3.2 "$WX_VERSION")
step "sources ready"

# ---- zlib: the static library only, so -lz can never pick an import library -------------
unpack "$DSC_ZLIB" zlib
(cd "$BUILD/zlib" && run zlib env CHOST=$HOST CC=$CC AR=$HOST-ar RANLIB=$HOST-ranlib \
    ./configure --static --prefix="$PREFIX" && run zlib make -j"$JOBS" libz.a && run zlib make install)
step "zlib"

build_png() {
    unpack "$DSC_PNG" libpng
    (cd "$BUILD/libpng" && run libpng ./configure --host=$HOST --prefix="$PREFIX" --disable-shared \
        CC=$CC CFLAGS=-O2 CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib" &&
        run libpng make -j"$JOBS" && run libpng make install)
    step "libpng"
}

# OpenSSL compiles its configuration folders in. Left alone they would name this machine's
# prefix, which Windows reads as a drive-relative path any user could create; they point at the
# administrators' folder of official builds instead (set on make's command line: Configure
# takes no C: path), and loading modules is off altogether. Left out: what neither libcurl's TLS
# client nor the program uses (engines, the legacy provider, CMS, time stamps, CMP, OCSP,
# certificate transparency, SRP, compression, DTLS, SSL 3, the console prompt).
build_openssl() {
    local dir="C:/Program Files/Common Files/SSL"
    local paths=("OPENSSLDIR=$dir" "ENGINESDIR=$dir/engines-3" "MODULESDIR=$dir/ossl-modules")
    unpack "$DSC_SSL" openssl
    (cd "$BUILD/openssl" && run openssl ./Configure mingw64 no-shared no-module no-dso no-tests \
        no-engine no-legacy no-cms no-ts no-cmp no-ocsp no-ct no-srp no-comp no-dtls no-srtp \
        no-ssl3 no-ui-console --cross-compile-prefix=$HOST- --prefix="$PREFIX" --libdir=lib &&
        run openssl make -j"$JOBS" build_libs "${paths[@]}" &&
        run openssl make install_dev "${paths[@]}")
    step "OpenSSL"
}

build_zip() {
    unpack "$DSC_ZIP" libzip
    run libzip cmake -S "$BUILD/libzip" -B "$BUILD/libzip/b" "${CMAKE_COMMON[@]}" \
        -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
        -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DBUILD_TOOLS=OFF \
        -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
    run libzip ninja -C "$BUILD/libzip/b" -j"$JOBS" install
    step "libzip"
}

# libcurl for HTTPS only, with both TLS back ends: OpenSSL verifies against the configured
# authority file, Schannel against the Windows store; the program picks one at start-up.
build_curl() {
    unpack "$DSC_CURL" curl
    # Debian's series ends with its GnuTLS and NSS flavour patches, which rename the library.
    local p
    for p in 99_nss 90_gnutls; do
        if [[ -f "$BUILD/curl/debian/patches/$p.patch" ]]; then
            (cd "$BUILD/curl" && run curl patch -R -p1 -i "debian/patches/$p.patch")
        fi
    done
    run curl cmake -S "$BUILD/curl" -B "$BUILD/curl/b" "${CMAKE_COMMON[@]}" \
        -DOPENSSL_ROOT_DIR="$PREFIX" -DOPENSSL_USE_STATIC_LIBS=ON -DBUILD_CURL_EXE=OFF \
        -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=ON -DCURL_USE_LIBSSH2=OFF \
        -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=ON -DENABLE_UNICODE=ON \
        -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
        -DPICKY_COMPILER=OFF -DCURL_ZSTD=OFF -DCURL_BROTLI=OFF -DUSE_NGHTTP2=OFF
    run curl ninja -C "$BUILD/curl/b" -j"$JOBS" install
    step "curl"
}

# wxMSW: the parts the program uses (core, base, the web view, graphics contexts, the tray),
# compiled with precompiled headers (less than half the processor time); the controls, dialogs
# and network classes it does not use are left out.
build_wx() {
    unpack "$DSC_WX" wxwidgets
    mkdir -p "$BUILD/wxwidgets/b"
    (cd "$BUILD/wxwidgets/b" && run wxwidgets ../configure --host=$HOST --build=x86_64-pc-linux-gnu \
        --prefix="$PREFIX" CC=$CC CXX=$CXX CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib" \
        PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig" \
        --with-msw --disable-shared --enable-unicode --disable-debug --with-libpng=sys \
        --with-zlib=sys --with-regex=builtin --with-nanosvg --without-libjpeg --without-libtiff \
        --without-expat --disable-xrc --without-liblzma --without-opengl --without-libcurl \
        --enable-webview --enable-webviewie --disable-webviewedge --enable-graphics_ctx \
        --enable-taskbaricon --disable-stc --disable-ribbon --disable-propgrid --disable-richtext \
        --disable-aui --disable-mediactrl --disable-html --disable-htmlhelp --disable-help \
        --disable-docview --disable-mdi --disable-mdidoc --disable-printarch --disable-postscript \
        --disable-sound --disable-joystick --disable-svg --disable-debugreport --enable-pch \
        --disable-grid --disable-dataviewctrl --disable-calendar --disable-datepick \
        --disable-timepick --disable-treelist --disable-richtooltip --disable-animatectrl \
        --disable-commandlinkbutton --disable-editablebox --disable-filectrl --disable-filepicker \
        --disable-dirpicker --disable-fontpicker --disable-colourpicker --disable-wizarddlg \
        --disable-splash --disable-tipdlg --disable-finddlg --disable-notifmsg --disable-sockets \
        --disable-protocols --disable-url --disable-fs_inet --disable-webrequest --disable-ipc \
        --disable-dialupman --disable-bannerwindow --disable-addremovectrl --disable-actindicator \
        --disable-infobar --disable-hyperlink --disable-collpane --disable-richmsgdlg \
        --disable-headerctrl --disable-odcombobox --disable-bmpcombobox --disable-rearrangectrl \
        --disable-sash --disable-searchctrl --disable-toolbook --disable-treebook \
        --disable-choicebook --disable-listbook --disable-prefseditor --disable-aboutdlg \
        --disable-creddlg --disable-numberdlg --disable-busyinfo --disable-spellcheck \
        --disable-secretstore --disable-fswatcher --disable-filehistory &&
        run wxwidgets make -j"$JOBS" && run wxwidgets make install)
    step "wxWidgets"
}

# OpenSSL and libzip need only zlib; curl needs OpenSSL; wxWidgets needs libpng. Two chains.
fail=0
( build_openssl && build_curl ) & chain_net=$!
( build_zip ) & chain_zip=$!
( build_png && build_wx ) & chain_wx=$!
wait $chain_net || fail=1
wait $chain_zip || fail=1
wait $chain_wx || fail=1
((fail == 0)) || die "the build failed (logs in $LOGS)"

for f in "$DSC_ZLIB" "$DSC_PNG" "$DSC_SSL" "$DSC_CURL" "$DSC_ZIP" "$DSC_WX"; do
    basename "$f" .dsc
done >"$PREFIX/versions.txt"
rm -rf "$BUILD"
touch "$PREFIX/.complete"
# Prefixes of older recipes that no run has used for two weeks.
for old in "$CACHE"/*/.complete; do
    old="${old%/.complete}"
    [[ "$old" != "$PREFIX" && -n "$(find "$old/.complete" -mtime +14)" ]] || continue
    say "removing the unused prefix $old"
    rm -rf "$old" "$old.lock" "$CACHE/logs-${old##*/}"
done
step "done: $PREFIX ($(du -sh "$PREFIX" | cut -f1))"
echo "$PREFIX"
