#!/bin/bash
# Makes a test root and a code-signing publisher under it, and signs a copy
# of the fake setup program with the publisher's key (Authenticode, SHA-256).
#   sign_setup.sh DIR UNSIGNED_EXE
# Leaves in DIR: root.der (the root to trust), signed-setup.exe, and
# publisher.sha1 (the publisher certificate's SHA-1 thumbprint, hex).
set -eu
dir=$1
unsigned=$2
mkdir -p "$dir"
cd "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 2 \
  -subj "/CN=Z4Tool Test Root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >publisher.ext
openssl req -newkey rsa:2048 -nodes -keyout publisher.key -out publisher.csr \
  -subj "/CN=Z4Tool Test Publisher" 2>/dev/null
openssl x509 -req -in publisher.csr -CA root.pem -CAkey root.key -CAcreateserial -out publisher.pem \
  -days 2 -extfile publisher.ext 2>/dev/null
openssl x509 -in root.pem -outform der -out root.der
openssl x509 -in publisher.pem -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' >publisher.sha1
osslsigncode sign -certs publisher.pem -key publisher.key -n "Z4Tool setup" -h sha256 \
  -in "$unsigned" -out signed-setup.exe >/dev/null
