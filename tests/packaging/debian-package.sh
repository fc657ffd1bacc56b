#!/usr/bin/env bash
# Builds the Debian package of the build tree, checks its fields and file
# list, installs it into a scratch root and makes a setup file with the
# kqpack installed there, and asks apt whether it would install.
#   debian-package.sh <build folder> <work folder> <version>
set -euo pipefail
build=$1
work=$2
version=$3
rm -rf "$work"
mkdir -p "$work"

cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1
deb=$work/kqinstall_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "no $deb:" >&2; cat "$work/cpack.log" >&2; exit 1; }

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kqinstall ]
[ "$(field Version)" = "$version" ]
depends=$(field Depends)
for library in libc6 libstdc++6; do
  grep -q "\b$library\b" <<<"$depends" || { echo "Depends lacks $library: $depends" >&2; exit 1; }
done

contents=$(dpkg-deb --contents "$deb" | awk '{ print $NF }')
for path in ./usr/bin/kqpack ./usr/share/kqinstall/setup.exe ./usr/share/kqinstall/KQInstall.exe \
  ./usr/lib/kqinstall/libkq_archive.a ./usr/lib/kqinstall/libkq_runtime.a \
  ./usr/include/kqinstall/archive/InstCompress.h ./usr/include/kqinstall/runtime/Exception.h \
  ./usr/lib/cmake/KQInstall/KQInstallConfig.cmake \
  ./usr/lib/cmake/KQInstall/KQInstallConfigVersion.cmake \
  ./usr/lib/cmake/KQInstall/KQInstallSetup.cmake ./usr/lib/pkgconfig/kqinstall.pc \
  ./usr/share/man/man1/kqpack.1.gz; do
  grep -qxF "$path" <<<"$contents" || { echo "the package lacks $path" >&2; exit 1; }
done
if grep -i 'encode' <<<"$contents"; then
  echo "the package carries encoder files" >&2
  exit 1
fi

# The manual page has a section for every command of kqpack --help.
man_page=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/man/man1/kqpack.1.gz | gzip -d)
for command in a l t x p sfx verify; do
  grep -qx ".SS $command" <<<"$man_page" || { echo "kqpack(1) lacks $command" >&2; exit 1; }
done

# Installed into a scratch root (its dependencies are not there, hence
# --force-depends), kqpack finds the launcher image and engine of that root.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --force-not-root --force-depends --root="$root" --log="$work/dpkg.log" -i "$deb" \
  >"$work/dpkg-install.log" 2>&1
dpkg --force-not-root --root="$root" -s kqinstall | grep -x 'Status: install ok installed' >/dev/null
mkdir -p "$work/payload"
printf 'payload\r\n' >"$work/payload/file.txt"
"$root/usr/bin/kqpack" sfx --payload "$work/payload" -o "$work/setup.exe" -q
"$root/usr/bin/kqpack" verify "$work/setup.exe" -q

# apt resolves its dependencies on this system (a simulation, as any user).
if command -v apt-get >/dev/null; then
  apt-get install -s "$deb" >"$work/apt.log" 2>&1 ||
    { echo "apt-get would not install $deb:" >&2; cat "$work/apt.log" >&2; exit 1; }
fi
echo "$deb: fields, files and manual page as expected; installs and runs from a scratch root"
