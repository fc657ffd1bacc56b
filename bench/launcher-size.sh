#!/usr/bin/env bash
# Where the bytes of setup.exe go: its sections (size in the file, padding
# included), the bytes grouped by origin (our code by module, the C++ and GCC
# runtime libraries, imports, resources, relocations, headers), and the
# largest pieces, all read from the image and the link map the build writes
# beside it (launcher/setup.map). Prints Markdown tables.
# Usage: bench/launcher-size.sh [windows-build-dir] [number-of-largest]
#   (default build/win32, the shipped 32-bit launcher; build/win64 works too)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/win32}
top=${2:-25}
image=$dir/launcher/setup.exe
map=$dir/launcher/setup.map
for f in "$image" "$map"; do
  [ -f "$f" ] || { echo "missing $f: build the project first (cmake --build build)" >&2; exit 1; }
done
objdump=$(command -v x86_64-w64-mingw32-objdump || command -v i686-w64-mingw32-objdump)
cxxfilt=$(command -v c++filt || command -v i686-w64-mingw32-c++filt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

total=$(stat -c %s "$image")
echo "setup.exe ($dir): $total bytes ($(((total + 1023) / 1024)) KiB)"
echo

# Sections as the image holds them: raw size and the file bytes they take.
"$objdump" -h "$image" | awk '$1 ~ /^[0-9]+$/ { print $2, $3, $6 }' >"$work/sections"
"$objdump" -p "$image" | awk '$1 == "FileAlignment" { print $2 }' >"$work/align"
align=$((16#$(cat "$work/align")))
echo "| section | bytes | in the file |"
echo "|---|---:|---:|"
in_sections=0
while read -r name size offset; do
  bytes=$((16#$size))
  file=0
  [ "$((16#$offset))" -gt 0 ] && file=$(((bytes + align - 1) / align * align))
  in_sections=$((in_sections + file))
  echo "| $name | $bytes | $file |"
done <"$work/sections"
echo "| headers | | $((total - in_sections)) |"
echo

# One line per input section of the map: output section, size, input section, file.
awk '
function hex(s,    i, v) {
  s = tolower(s); sub(/^0x/, "", s); v = 0
  for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
  return v
}
/^Linker script and memory map/ { inmap = 1; next }
!inmap { next }
/^\.[A-Za-z_]/ { out = $1; pending = ""; next }
/^ \*\(/ { next }
/^ \*fill\*/ { if (out != "") print out, hex($3), "*fill*", "padding"; next }
/^ [.A-Za-z_]/ {
  if (NF >= 4 && $2 ~ /^0x/) { print out, hex($3), $1, $4; pending = ""; next }
  if (NF == 1) pending = $1
  next
}
/^                0x/ {
  if (pending != "" && NF >= 3 && $2 ~ /^0x/) print out, hex($2), pending, $3
  pending = ""
}' "$map" | awk '$1 !~ /^\.debug/' >"$work/pieces"

# The origin of each piece: a library by its file, our code (one link-time
# optimised unit) by the names in its section, which carry the symbol.
awk '
{
  out = $1; size = $2; sec = $3; file = $4; what = ""
  if (out == ".reloc") what = "base relocations (.reloc)"
  else if (file ~ /libgcc_eh\.a/) what = "libgcc_eh: the compiler'"'"'s unwinder"
  else if (file ~ /libgcc\.a/) what = "libgcc: helpers (64-bit division, stack probe, threads)"
  else if (file ~ /libstdc\+\+\.a/) what = "libstdc++: std::exception and type info"
  else if (file ~ /lib(kernel32|user32|shell32|msvcrt|advapi32)[^\/]*\.a/) what = "imports: tables and call thunks"
  else if (file ~ /\.res$/) what = "resources: manifest, version information"
  else if (file ~ /crtbegin|crtend|libmingw/ || sec == "LONG" || file == "LONG") what = "MinGW start-up: constructors"
  else if (file == "padding") what = "alignment padding inside sections"
  else if (file ~ /ltrans|\.obj$|\.o$/) {
    if (sec ~ /Lh5|3lh5|Lzh1|4lzh1|Rle|3rle|Huffman|LzWindow|kMethodDecoders|BitReader|Decoder/) what = "ours: decoders (RLE, LZH1, LZH5)"
    else if (sec ~ /InstCompress|ExpansionEngine|EntryCursor|EntryName|NamesMatch|CodePage|ArchiveHeader|kMethods|RunCodec|EBadChecksum|EInvalid|EUnrecognized|ELZH|EUnableToCompress|EInputOverrun|kArchiveSignature|kReadPastEnd|kEngineEntryName/) what = "ours: archive component (TKQInstCompress, engine, walk)"
    else if (sec ~ /Stream|Exception|EReadError|EWriteError|EFOpenError|EFCreateError|EOutOfMemory|FormatWithPath|TComponent|PublishedProperty|TickCount|FolderPart|FileNamePart|OpenHandle|TryOpen/) what = "ours: runtime (streams, exceptions, component)"
    else if (sec ~ /Marker|BlockLength|SetupLayout/) what = "ours: setup layout (marker, block length)"
    else if (sec ~ /Setup|Platform|WriteEngine|EngineParameters|TempF|WindowsFolder|RunAndWait|ErrorReport|DescribeError|EndWithError|LaunchSequence|WinMainCRTStartup|EEngineNotFound|kStartVerb|kEngineFileName|kTempFilePrefix|kUnknown|atexit|verbose_terminate|__throw_|_Znw|_Zdl|_Zna|_Zda/) what = "ours: launcher (launch sequence, Win32 services, error report)"
    else if (sec ~ /^\.(text|rdata|data|bss)\$_Z(N|NK)?(St|Sa|Sx|9__gnu_cxx)|^\.(text|rdata)\$_ZSt/) what = "ours: standard library templates (string, function, vector)"
    else if (out == ".eh_frame" || sec == ".gcc_except_table") what = "ours: unwind and exception tables"
    else what = "ours: literals, vtables, type info, other"
  } else what = "other: " file
  if (out == ".text") col = 1; else if (out == ".rdata" || out == ".data" || out == ".bss" || out == ".idata" || out == ".rsrc" || out == ".reloc") col = 2; else if (out == ".eh_frame") col = 3; else col = 2
  if (sec == ".gcc_except_table") col = 3
  key = what
  part[key, col] += size; sum[key] += size
}
END {
  for (k in sum) printf "%d|%s|%d|%d|%d\n", sum[k], k, part[k, 1], part[k, 2], part[k, 3]
}' "$work/pieces" | sort -t'|' -k1,1nr >"$work/origins"

echo "| origin | total | code (.text) | data | unwind/EH tables |"
echo "|---|---:|---:|---:|---:|"
ours=0
while IFS='|' read -r sum what text data eh; do
  echo "| $what | $sum | $text | $data | $eh |"
  case $what in ours:*) ours=$((ours + sum)) ;; esac
done <"$work/origins"
listed=$(awk -F'|' '{ s += $1 } END { print s }' "$work/origins")
echo "| (our code in all) | $ours | | | |"
echo "| PE headers and section padding | $((total - listed)) | | | |"
echo

echo "| largest pieces (section: name) | bytes | from |"
echo "|---|---:|---|"
sort -k2,2nr "$work/pieces" | awk '$3 != "*fill*"' | sed -n "1,${top}p" | while read -r out size sec file; do
  name=${sec#"$out"}
  name=${name#\$}
  name=${name#.unlikely.}
  [ -n "$name" ] && name=$(echo "$name" | "$cxxfilt" | cut -c1-90)
  from=$(basename "$file")
  case $from in *ltrans*) from="our code" ;; dll) from="linker" ;; esac
  echo "| $out: ${name:-(whole)} | $size | $from |"
done
