#!/usr/bin/env python3
"""Turns an RSA-2048 public key file (PEM or DER; SubjectPublicKeyInfo or PKCS#1)
into a C++ header with the big-endian modulus and a 3-byte public exponent.

usage: rsa_key_header.py KEYFILE OUTPUT_HEADER
"""
import base64
import re
import sys

RSA_OID = bytes.fromhex("2a864886f70d010101")


def fail(msg):
    sys.stderr.write("rsa_key_header: %s\n" % msg)
    sys.exit(1)


def read_tlv(data, pos):
    if pos + 2 > len(data):
        fail("truncated DER")
    tag = data[pos]
    length = data[pos + 1]
    pos += 2
    if length & 0x80:
        n = length & 0x7F
        if n == 0 or n > 4 or pos + n > len(data):
            fail("bad DER length")
        length = int.from_bytes(data[pos:pos + n], "big")
        pos += n
    if pos + length > len(data):
        fail("truncated DER value")
    return tag, data[pos:pos + length], pos + length


def parse_pkcs1(der):
    tag, seq, _ = read_tlv(der, 0)
    if tag != 0x30:
        fail("RSAPublicKey is not a SEQUENCE")
    tag, n, pos = read_tlv(seq, 0)
    if tag != 0x02:
        fail("modulus is not an INTEGER")
    tag, e, _ = read_tlv(seq, pos)
    if tag != 0x02:
        fail("exponent is not an INTEGER")
    return int.from_bytes(n, "big"), int.from_bytes(e, "big")


def parse_spki(der):
    tag, seq, _ = read_tlv(der, 0)
    if tag != 0x30:
        fail("not a SEQUENCE")
    tag, alg, pos = read_tlv(seq, 0)
    if tag != 0x30:
        # Not SubjectPublicKeyInfo: try a bare RSAPublicKey.
        return parse_pkcs1(der)
    otag, oid, _ = read_tlv(alg, 0)
    if otag != 0x06 or oid != RSA_OID:
        fail("not an RSA key")
    tag, bits, _ = read_tlv(seq, pos)
    if tag != 0x03 or not bits or bits[0] != 0:
        fail("bad BIT STRING")
    return parse_pkcs1(bits[1:])


def load(path):
    with open(path, "rb") as f:
        raw = f.read()
    if raw.lstrip().startswith(b"-----BEGIN"):
        text = raw.decode("ascii", "replace")
        m = re.search(r"-----BEGIN ([A-Z ]+)-----(.*?)-----END \1-----", text, re.S)
        if not m:
            fail("no PEM block")
        if "PRIVATE" in m.group(1):
            fail("refusing a private key: give the public half only")
        der = base64.b64decode("".join(m.group(2).split()))
        return parse_pkcs1(der) if m.group(1) == "RSA PUBLIC KEY" else parse_spki(der)
    return parse_spki(raw)


def c_bytes(data):
    parts = ["0x%02x" % b for b in data]
    return ",\n".join("    " + ", ".join(parts[i:i + 12]) for i in range(0, len(parts), 12))


def main():
    if len(sys.argv) != 3:
        fail("usage: rsa_key_header.py KEYFILE OUTPUT_HEADER")
    n, e = load(sys.argv[1])
    if n.bit_length() != 2048:
        fail("the key must be RSA-2048 (got %d bits)" % n.bit_length())
    if e < 3 or e > 0xFFFFFF or e % 2 == 0:
        fail("public exponent must be odd and fit in 3 bytes")
    out = (
        "// Generated at configure time from the manifest-signing public key. Do not edit.\n"
        "#pragma once\n\n"
        "#include <cstdint>\n\n"
        "namespace qelmar::generated {\n\n"
        "constexpr uint8_t kManifestKeyExponent[3] = {\n%s\n};\n\n"
        "constexpr uint8_t kManifestKeyModulus[256] = {\n%s\n};\n\n"
        "}  // namespace qelmar::generated\n"
    ) % (c_bytes(e.to_bytes(3, "big")), c_bytes(n.to_bytes(256, "big")))
    try:
        with open(sys.argv[2]) as f:
            if f.read() == out:
                return
    except OSError:
        pass
    with open(sys.argv[2], "w") as f:
        f.write(out)


if __name__ == "__main__":
    main()
