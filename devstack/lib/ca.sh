# The stack's certificate authority and the certificates it signs (ECDSA P-256).
# Kept across runs; a certificate is issued again when its names changed or it expires
# within a day.
# shellcheck shell=bash

ensure_ca() {
    mkdir -p "$CA_DIR"
    chmod 755 "$CA_DIR"
    if [ -s "$CA_DIR/ca.key" ] && [ -s "$CA_DIR/ca.crt" ] &&
        openssl x509 -in "$CA_DIR/ca.crt" -noout -checkend 86400 >/dev/null 2>&1; then
        return 0
    fi
    log "creating certificate authority in $CA_DIR"
    (umask 077 && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -keyout "$CA_DIR/ca.key" -out "$CA_DIR/ca.crt" -days 3650 -subj "/CN=Vantrel Development CA" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -addext "subjectKeyIdentifier=hash" 2>/dev/null) || die "openssl could not create the CA"
    chmod 644 "$CA_DIR/ca.crt"
    rm -f "$CA_DIR"/*.san  # everything it signed before is void
}

# ensure_cert NAME SUBJECT_ALT_NAMES: NAME.crt and NAME.key signed by the CA.
ensure_cert() {
    local name=$1 san=$2 crt="$CA_DIR/$1.crt" key="$CA_DIR/$1.key"
    if [ -s "$crt" ] && [ -s "$key" ] && [ "$(cat "$CA_DIR/$name.san" 2>/dev/null)" = "$san" ] &&
        openssl verify -CAfile "$CA_DIR/ca.crt" "$crt" >/dev/null 2>&1 &&
        openssl x509 -in "$crt" -noout -checkend 86400 >/dev/null 2>&1; then
        return 0
    fi
    log "issuing certificate $name for $san"
    local extensions
    extensions="$(mktemp)"
    printf 'subjectAltName=%s\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' \
        "$san" >"$extensions"
    (umask 077 && openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -keyout "$key" -out "$CA_DIR/$name.csr" -subj "/CN=$name" 2>/dev/null &&
        openssl x509 -req -in "$CA_DIR/$name.csr" -CA "$CA_DIR/ca.crt" -CAkey "$CA_DIR/ca.key" \
            -set_serial "0x$(openssl rand -hex 12)" -days 825 -extfile "$extensions" -out "$crt" 2>/dev/null)
    local status=$?
    rm -f "$extensions" "$CA_DIR/$name.csr"
    [ "$status" -eq 0 ] || die "openssl could not issue $name"
    echo "$san" >"$CA_DIR/$name.san"
}

ensure_certificates() {
    ensure_ca
    ensure_cert api "IP:$API_ADDRESS,DNS:api.vantrel.test"
    local probe_names="" address
    for address in "${PROBE_LISTEN_ADDRESSES[@]}" "$API_ADDRESS"; do probe_names+="${probe_names:+,}IP:$address"; done
    ensure_cert probe "$probe_names"
}
