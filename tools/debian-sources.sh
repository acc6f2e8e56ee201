# Sourced by the recipes that build libraries from Debian's own source packages
# (tools/windows-deps/build.sh, tools/linux-deps/build.sh): the cached prefix named after a
# digest of the recipe, the lock that lets parallel runs share it, the source packages fetched
# through a private apt state (the system's apt configuration is not touched), unpacked with
# Debian's patches applied, and libcurl's lean configuration that both recipes build.
#
# A recipe sets DEPS_NAME (messages, the cache's folder name) and DEPS_CACHE_VARIABLE (the
# variable that moves the cache), sources this file, calls deps_begin, fetches, builds into
# $PREFIX and ends with deps_finish.

# Debian 12's curl, the same source package on every platform.
CURL_VERSION=7.88.1-10+deb12u15

say() { printf '[%s] %s\n' "$DEPS_NAME" "$*" >&2; }
die() { say "$*"; exit 1; }

# deps_begin IDENTITY [--print-prefix]: CACHE is $DEPS_CACHE_VARIABLE's value, else
# /var/cache/varnel-$DEPS_NAME when writable, else ~/.cache/varnel-$DEPS_NAME; PREFIX is the
# folder in it named after a digest of the recipe's and this file's code (comments do not count:
# editing them keeps a prefix) and of IDENTITY (what else the result depends on, such as the
# compiler's version). --print-prefix prints PREFIX and ends the recipe. Several worktrees or CI
# runs may ask at once: one builds, the others wait and reuse it; a finished prefix is printed and
# the recipe ends here. Otherwise the build starts afresh, with BUILD, LOGS and SRC ready.
deps_begin() {
    local chosen="${!DEPS_CACHE_VARIABLE:-}" key
    if [[ -n "$chosen" ]]; then
        CACHE="$chosen"
    elif mkdir -p "/var/cache/varnel-$DEPS_NAME" 2>/dev/null && [[ -w "/var/cache/varnel-$DEPS_NAME" ]]; then
        CACHE="/var/cache/varnel-$DEPS_NAME"
    else
        CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/varnel-$DEPS_NAME"
    fi
    key="$( { grep -hv '^[[:space:]]*#' "${BASH_SOURCE[-1]}" "${BASH_SOURCE[0]}"; echo "$1"; } |
        sha256sum | cut -c1-16)"
    PREFIX="$CACHE/$key"
    if [[ "${2:-}" == --print-prefix ]]; then
        echo "$PREFIX"
        exit 0
    fi
    mkdir -p "$CACHE"
    exec 8>"$CACHE/$key.lock"
    flock 8
    if [[ -f "$PREFIX/.complete" ]]; then
        touch "$PREFIX/.complete"
        echo "$PREFIX"
        exit 0
    fi
    T0=$(date +%s)
    BUILD="$CACHE/build-$key"
    LOGS="$CACHE/logs-$key"
    SRC="$CACHE/sources"
    rm -rf "$PREFIX" "$BUILD" "$LOGS"
    mkdir -p "$PREFIX/lib" "$PREFIX/include" "$BUILD" "$LOGS" "$SRC"
}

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
APT_READY=
fetch() { # fetch PACKAGE VERSION: prints the .dsc
    local pkg="$1" version="$2" dsc apt="$CACHE/apt"
    local apt_opts=(-o Dir::Etc::sourcelist="$apt/sources.sources" -o Dir::Etc::sourceparts=/nonexistent
        -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o APT::Sandbox::User=root
        -o Debug::NoLocking=1)
    dsc="$SRC/${pkg}_${version#*:}.dsc"
    if [[ ! -f "$dsc" ]]; then
        if [[ -z "$APT_READY" ]]; then
            # The mirror the system's apt already uses for bookworm.
            local mirror="${VARNEL_DEBIAN_MIRROR:-}"
            [[ -n "$mirror" ]] || mirror="$(awk '/^URIs:/ { u = $2 }
                /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") { print u; exit } }' \
                /etc/apt/sources.list.d/*.sources 2>/dev/null || true)"
            [[ -n "$mirror" ]] || mirror="$(grep -hE '^deb .* bookworm( |$)' /etc/apt/sources.list \
                2>/dev/null | grep -oE 'https?://[^ ]+' | head -n1 || true)"
            [[ -n "$mirror" ]] || die "no bookworm mirror in apt's sources; set VARNEL_DEBIAN_MIRROR"
            mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
            printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: %s\n' \
                "$mirror" /usr/share/keyrings/debian-archive-keyring.gpg >"$apt/sources.sources"
            run apt apt-get "${apt_opts[@]}" update
            APT_READY=1
        fi
        if ! (cd "$SRC" && apt-get "${apt_opts[@]}" source --download-only "$pkg=$version" \
            >>"$LOGS/apt.log" 2>&1); then
            # A Debian point release replaces a version on the mirror: the pins move on.
            local now
            now="$(apt-cache "${apt_opts[@]}" showsrc "$pkg" 2>/dev/null |
                sed -n 's/^Version: //p' | sort -V | tail -n1 || true)"
            die "the source package $pkg $version could not be fetched${now:+; the mirror has $now,"\
" pin that version in ${BASH_SOURCE[-1]} or ${BASH_SOURCE[0]}} (see $LOGS/apt.log)"
        fi
    fi
    [[ -f "$dsc" ]] || die "the source package $pkg $version was not fetched (see $LOGS/apt.log)"
    echo "$dsc"
}
unpack() { # unpack DSC NAME: a fresh tree with Debian's patches applied
    run "$2" dpkg-source --no-copy -x "$1" "$BUILD/$2"
}

# ---- libcurl: HTTP and HTTPS through OpenSSL, static ------------------------------------
# build_curl DSC CMAKE_ARGS...: the arguments name the platform's compiler, TLS back ends and
# trust; the rest is off (the other protocols, LDAP, SSH, IDN, the public suffix list, HTTP/2,
# brotli, zstd, the curl tool and its tests).
build_curl() {
    local dsc="$1" p
    shift
    unpack "$dsc" curl
    # Debian's series ends with its GnuTLS and NSS flavour patches, which rename the library.
    for p in 99_nss 90_gnutls; do
        if [[ -f "$BUILD/curl/debian/patches/$p.patch" ]]; then
            (cd "$BUILD/curl" && run curl patch -R -p1 -i "debian/patches/$p.patch")
        fi
    done
    run curl cmake -S "$BUILD/curl" -B "$BUILD/curl/b" "$@" -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_OPENSSL=ON -DCURL_USE_LIBSSH2=OFF \
        -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON \
        -DPICKY_COMPILER=OFF -DCURL_ZSTD=OFF -DCURL_BROTLI=OFF -DUSE_NGHTTP2=OFF
    run curl ninja -C "$BUILD/curl/b" -j"$JOBS" install
    [[ -f "$PREFIX/lib/libcurl.a" ]] || die "libcurl's build installed no lib/libcurl.a (see $LOGS/curl.log)"
    step "curl"
}

# deps_finish DSC...: records the source versions, marks the prefix finished, removes the
# prefixes of older recipes that no run has used for two weeks, and prints the prefix last.
deps_finish() {
    local f old
    for f in "$@"; do
        basename "$f" .dsc
    done >"$PREFIX/versions.txt"
    rm -rf "$BUILD"
    touch "$PREFIX/.complete"
    for old in "$CACHE"/*/.complete; do
        old="${old%/.complete}"
        [[ "$old" != "$PREFIX" && -n "$(find "$old/.complete" -mtime +14)" ]] || continue
        say "removing the unused prefix $old"
        rm -rf "$old" "$old.lock" "$CACHE/logs-${old##*/}"
    done
    step "done: $PREFIX ($(du -sh "$PREFIX" | cut -f1))"
    echo "$PREFIX"
}
