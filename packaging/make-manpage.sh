#!/usr/bin/env bash
# Writes the kqpack manual page from the program's help texts: the general
# help, then each command's.
#   make-manpage.sh <kqpack> <version> <output.1>
set -euo pipefail
kqpack=$1
version=$2
output=$3

# Help text as preformatted roff: backslashes escaped, a leading . or ' kept
# from reading as a request.
as_roff() {
  sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
}

help=$("$kqpack" --help)
# The first word of each line in the command list ("  a, create ...").
commands=$(sed -n '/^Commands:/,/^$/{s/^  \([a-z]*\).*/\1/p}' <<<"$help")
[ -n "$commands" ] || { echo "make-manpage.sh: no commands in kqpack --help" >&2; exit 1; }

{
  echo ".TH KQPACK 1 \"\" \"kqpack $version\" \"User Commands\""
  echo ".SH NAME"
  echo "kqpack \\- make archives and self-extracting setup files for Windows"
  echo ".SH SYNOPSIS"
  echo ".B kqpack"
  echo ".I COMMAND"
  echo "[OPTIONS] ARGUMENTS"
  echo ".SH DESCRIPTION"
  echo ".nf"
  as_roff <<<"$help"
  echo ".fi"
  echo ".SH COMMANDS"
  for command in $commands; do
    echo ".SS $command"
    echo ".nf"
    "$kqpack" "$command" --help | as_roff
    echo ".fi"
  done
  echo ".SH FILES"
  echo ".TP"
  echo ".I share/kqinstall/"
  echo "in the install tree of kqpack: the launcher stub and the installer engine that"
  echo ".B kqpack sfx"
  echo "takes when no other is given."
} >"$output"
