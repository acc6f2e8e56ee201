#!/usr/bin/env bash
# Builds the static Windows (x86-64, MinGW-w64 with POSIX threads) prefix of the libraries the
# whole program needs: zlib, libpng, OpenSSL (libcrypto, libssl), libcurl, libzip and wxMSW 3.2
# with its web view, from Debian's own source packages with Debian's patches applied.
#
#   tools/windows-deps/build.sh [--print-prefix]
#
# The prefix lives outside the clone, in $VARNEL_WINDOWS_DEPS_CACHE (default
# /var/cache/varnel-windows-deps when writable, else ~/.cache/varnel-windows-deps), in a folder
# named after a digest of this script's code (which pins every version and flag), of the code it
# shares with the Linux recipe (tools/debian-sources.sh) and of the cross compiler's version. A
# later run with the same digest finds the finished prefix and does nothing, so CI on one machine
# builds it once. Source packages come through a private apt state in the cache; the system's
# apt configuration is not touched. Prints the prefix last.
# VARNEL_JOBS limits parallel jobs.
set -euo pipefail
shopt -s inherit_errexit

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
HOST=x86_64-w64-mingw32
CC=$HOST-gcc-posix
CXX=$HOST-g++-posix
JOBS="${VARNEL_JOBS:-$(nproc)}"
DEPS_NAME=windows-deps
DEPS_CACHE_VARIABLE=VARNEL_WINDOWS_DEPS_CACHE
# shellcheck source=../debian-sources.sh
source "$HERE/../debian-sources.sh"

# Debian 12 source package versions (curl's in debian-sources.sh).
ZLIB_VERSION=1:1.2.13.dfsg-1
LIBPNG_VERSION=1.6.39-2+deb12u5
OPENSSL_VERSION=3.0.20-1~deb12u2
LIBZIP_VERSION=1.7.3-1
WX_VERSION=3.2.2+dfsg-2

command -v "$CXX" >/dev/null || die "$CXX is missing (Debian package g++-mingw-w64-x86-64-posix)"
deps_begin "$("$CXX" --version | head -n1)" "$@"
say "building the Windows libraries into $PREFIX ($JOBS jobs; logs in $LOGS)"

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

# libcurl with both TLS back ends: OpenSSL verifies against the configured authority file,
# Schannel against the Windows store; the program picks one at start-up.
build_curl_windows() {
    build_curl "$DSC_CURL" "${CMAKE_COMMON[@]}" -DOPENSSL_ROOT_DIR="$PREFIX" \
        -DOPENSSL_USE_STATIC_LIBS=ON -DCURL_USE_SCHANNEL=ON -DUSE_WIN32_IDN=ON -DENABLE_UNICODE=ON \
        -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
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
( build_openssl && build_curl_windows ) & chain_net=$!
( build_zip ) & chain_zip=$!
( build_png && build_wx ) & chain_wx=$!
wait $chain_net || fail=1
wait $chain_zip || fail=1
wait $chain_wx || fail=1
((fail == 0)) || die "the build failed (logs in $LOGS)"

deps_finish "$DSC_ZLIB" "$DSC_PNG" "$DSC_SSL" "$DSC_CURL" "$DSC_ZIP" "$DSC_WX"
