#!/usr/bin/env bash
# Makes the test certificate set of this folder (checked in, so the tests need no
# openssl program, under Wine neither). Fixed dates: the reader's tests check them
# against a fixed "now" (2027-01-01); the good certificates last until 2049 for the
# tests of varnook, which check against the clock. The keys are test keys, nothing
# else. Run again only to change the set (the DH parameters take a few seconds).
set -euo pipefail
cd "$(dirname "$0")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

ec() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

# sign CA_CERT CA_KEY SUBJECT_KEY CN START END OUT [ca]
sign() {
  local ca_cert="$1" ca_key="$2" key="$3" cn="$4" start="$5" end="$6" out="$7" ext="${8:-leaf}"
  : >"$work/index.txt"
  echo 1000 >"$work/serial"
  cat >"$work/ca.cnf" <<CNF
[ ca ]
default_ca = test
[ test ]
database = $work/index.txt
serial = $work/serial
new_certs_dir = $work
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[ any ]
commonName = supplied
[ leaf ]
basicConstraints = CA:FALSE
[ ca_ext ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
CNF
  openssl req -new -key "$key" -subj "/CN=$cn" -out "$work/req.pem" 2>/dev/null
  local self=()
  [ "$ca_cert" = self ] && self=(-selfsign) && ca_cert="$work/none"
  openssl ca -batch -config "$work/ca.cnf" -in "$work/req.pem" -keyfile "$ca_key" \
    "${self[@]}" $([ "${#self[@]}" -eq 0 ] && echo -cert "$ca_cert") \
    -startdate "$start" -enddate "$end" -extensions "$( [ "$ext" = ca ] && echo ca_ext || echo leaf)" \
    -notext -out "$out" 2>/dev/null
}

ec "$work/ca.key"; ec "$work/other_ca.key"; ec "$work/intermediate.key"
ec client.key; ec "$work/leaf.key"
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/rsa.key" 2>/dev/null
openssl pkey -in "$work/rsa.key" -traditional -out client_rsa.key

sign self "$work/ca.key" "$work/ca.key" "Test CA" 20200101000000Z 20500101000000Z ca.pem ca
sign self "$work/other_ca.key" "$work/other_ca.key" "Other CA" 20200101000000Z 20500101000000Z other_ca.pem ca
sign ca.pem "$work/ca.key" client.key "Office_1" 20250101000000Z 20490101000000Z client.pem
sign ca.pem "$work/ca.key" "$work/rsa.key" "Office RSA" 20250101000000Z 20490101000000Z client_rsa.pem
sign ca.pem "$work/ca.key" client.key "Office_1" 20200101000000Z 20210101000000Z expired.pem
sign ca.pem "$work/ca.key" client.key "Office_1" 20400101000000Z 20450101000000Z not_yet_valid.pem
sign ca.pem "$work/ca.key" client.key "Office_1" 20250101000000Z 20270115000000Z expires_soon.pem
sign other_ca.pem "$work/other_ca.key" client.key "Office_1" 20250101000000Z 20490101000000Z other_ca_client.pem
# A chain file: the certificate, then the intermediate that signed it.
sign ca.pem "$work/ca.key" "$work/intermediate.key" "Test Intermediate" 20200101000000Z 20500101000000Z "$work/intermediate.pem" ca
sign "$work/intermediate.pem" "$work/intermediate.key" "$work/leaf.key" "Branch" 20250101000000Z 20490101000000Z "$work/leaf.pem"
cat "$work/leaf.pem" "$work/intermediate.pem" >chain.pem
cp "$work/leaf.key" chain.key
openssl x509 -in client.pem -outform DER -out client.der
openssl pkcs8 -topk8 -in client.key -v2 aes-256-cbc -passout pass:test -out encrypted_pkcs8.key
openssl pkey -in "$work/rsa.key" -traditional -aes256 -passout pass:test -out encrypted_rsa.key
openssl dhparam -out dh1024.pem 1024 2>/dev/null
openssl dhparam -out dh2048.pem 2048 2>/dev/null
printf 'not a certificate\n-----BEGIN CERTIFICATE-----\nAAAA####\n-----END CERTIFICATE-----\n' >garbage.pem
