# Debian packages for the install scripts: `want PKG...` adds packages that
# must be there, `want_if_offered PKG...` ones the distribution may not
# package (omniEvents is not in Debian 13), `install_wanted TAG` installs what
# is missing and nothing when everything is present.
wanted=() optional=()
want() { wanted+=("$@"); }
want_if_offered() { optional+=("$@"); }

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# A candidate in the package lists: after `apt-get update` on a fresh machine.
offered() {
    apt-cache policy "$1" 2>/dev/null | grep -q 'Candidate: [^(]'
}

apt_as_root() {
    if [ "$(id -u)" -ne 0 ]; then sudo "$@"; else "$@"; fi
}

install_wanted() {
    local tag=$1 p missing=() updated=0
    for p in "${wanted[@]}"; do
        installed "$p" || missing+=("$p")
    done
    export DEBIAN_FRONTEND=noninteractive
    if [ ${#missing[@]} -gt 0 ]; then
        apt_as_root apt-get update -qq
        updated=1
    fi
    for p in "${optional[@]}"; do
        installed "$p" && continue
        if offered "$p"; then
            missing+=("$p")
        elif [ $updated -eq 1 ]; then
            echo "$tag: $p is not packaged here, left out"
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "$tag: installing ${missing[*]}"
    [ $updated -eq 1 ] || apt_as_root apt-get update -qq
    apt_as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
