#!/bin/sh
# Usage: check_static_imports.sh OBJDUMP EXE
# Fails when the program needs a DLL that a clean Windows does not have, or
# when it lacks the exports of the language-library interface.
objdump=$1
exe=$2
[ -f "$exe" ] || { echo "missing: $exe"; exit 1; }
table=$("$objdump" -p "$exe")
names=$(echo "$table" | sed -n 's/.*DLL Name: *//p')
echo "$names"
if echo "$names" | grep -iE '^(lib|zlib)|gcc|stdc\+\+|pthread'; then
  echo "a runtime DLL is imported: link it statically"
  exit 1
fi
echo "$names" | grep -qi '^kernel32\.dll$' || { echo "no import table read"; exit 1; }
for export in GETLANGNAMES GETHOMEPAGE GETFEEDURL GETTOPICID SETLOCALE; do
  echo "$table" | grep -qE "[[:space:]]$export\$" || { echo "export missing: $export"; exit 1; }
done
