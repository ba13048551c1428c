#!/usr/bin/env bash
# make-certs.sh <dir> <host>: a throwaway CA, a server certificate for <host> signed by it,
# the hosts file and the CA bundle the namespace mounts over the system's.
set -euo pipefail
dir=$1 host=$2
cd "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=zv e2e test CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout ca.key -out ca.crt 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=$host" -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$host" >server.ext
openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
    -extfile server.ext -out server.crt 2>/dev/null
printf '127.0.0.1 localhost\n::1 localhost\n127.0.0.1 %s\n' "$host" >hosts
cat /etc/ssl/certs/ca-certificates.crt ca.crt >bundle.crt
