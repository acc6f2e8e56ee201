#!/usr/bin/env bash
# Builds the static, position-independent libcurl that the Linux programs link: HTTP and HTTPS
# only, from Debian's own source package with Debian's patches applied, compiled with the host
# compiler against the system's OpenSSL and zlib (libssl-dev, zlib1g-dev). Debian's libcurl4
# would bring some 25 libraries the programs never use (GnuTLS, Kerberos, LDAP, SSH, HTTP/2,
# IDN, ...), all of them loaded into every process that makes a request.
#
#   tools/linux-deps/build.sh [--print-prefix]
#
# The prefix lives outside the clone, in $VARNEL_LINUX_DEPS_CACHE (default
# /var/cache/varnel-linux-deps when writable, else ~/.cache/varnel-linux-deps), in a folder
# named after a digest of this script's code, of the code it shares with the Windows recipe
# (tools/debian-sources.sh), of the compiler's version and of the OpenSSL and zlib headers'
# package versions. A later run with the same digest finds the finished prefix and does nothing.
# Prints the prefix last. VARNEL_JOBS limits parallel jobs.
set -euo pipefail
shopt -s inherit_errexit

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
JOBS="${VARNEL_JOBS:-$(nproc)}"
DEPS_NAME=linux-deps
DEPS_CACHE_VARIABLE=VARNEL_LINUX_DEPS_CACHE
# shellcheck source=../debian-sources.sh
source "$HERE/../debian-sources.sh"

command -v cc >/dev/null || die "no C compiler (Debian package build-essential)"
headers="$(dpkg-query -W -f='${Package} ${Version}\n' libssl-dev zlib1g-dev 2>/dev/null)" ||
    die "the OpenSSL and zlib headers are missing (Debian packages libssl-dev, zlib1g-dev)"
deps_begin "$(cc --version | head -n1; echo "$headers")" "$@"
say "building libcurl into $PREFIX ($JOBS jobs; logs in $LOGS)"
DSC_CURL=$(fetch curl "$CURL_VERSION")
step "sources ready"

# Trust is what the running system's OpenSSL trusts (its default file and folder, or
# SSL_CERT_FILE and SSL_CERT_DIR), not paths of the machine that built the library: the
# program also runs on distributions that keep their bundle elsewhere. The threaded resolver
# lets connection time-outs cover name look-ups.
build_curl "$DSC_CURL" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCURL_USE_GSSAPI=OFF \
    -DCURL_USE_LIBSSH=OFF -DENABLE_ARES=OFF -DENABLE_THREADED_RESOLVER=ON \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=ON -Wno-dev

deps_finish "$DSC_CURL"
