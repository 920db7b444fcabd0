#!/bin/sh
# Usage: check_static_imports.sh OBJDUMP EXE
# Fails when the program needs a DLL that a clean Windows does not have.
objdump=$1
exe=$2
[ -f "$exe" ] || { echo "missing: $exe"; exit 1; }
names=$("$objdump" -p "$exe" | sed -n 's/.*DLL Name: *//p')
echo "$names"
if echo "$names" | grep -iE '^(lib|zlib)|gcc|stdc\+\+|pthread'; then
  echo "a runtime DLL is imported: link it statically"
  exit 1
fi
echo "$names" | grep -qi '^kernel32\.dll$' || { echo "no import table read"; exit 1; }
