#!/usr/bin/env python3
"""Checks tools/rsa_key_header.py against openssl-made keys (throwaway, made at run time)."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "rsa_key_header.py")


def openssl(*args):
    return subprocess.run(["openssl", *args], check=True, capture_output=True).stdout


def header_bytes(text, name):
    body = re.search(name + r"\[\d+\] = \{(.*?)\};", text, re.S).group(1)
    return bytes(int(x, 16) for x in re.findall(r"0x([0-9a-f]{2})", body))


class RsaKeyHeader(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.priv = cls.path("priv.pem")
        openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", cls.priv)
        cls.modulus = bytes.fromhex(
            openssl("rsa", "-in", cls.priv, "-noout", "-modulus").decode().strip().split("=")[1])

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @classmethod
    def path(cls, name):
        return os.path.join(cls.tmp.name, name)

    def run_script(self, key):
        out = self.path("out.h")
        if os.path.exists(out):
            os.remove(out)
        r = subprocess.run([sys.executable, SCRIPT, key, out], capture_output=True, text=True)
        if not os.path.exists(out):
            return r.returncode, ""
        with open(out) as f:
            return r.returncode, f.read()

    def test_public_key_forms_give_modulus_and_exponent(self):
        forms = {
            "spki.pem": ["pkey", "-in", self.priv, "-pubout"],
            "spki.der": ["pkey", "-in", self.priv, "-pubout", "-outform", "DER"],
            "pkcs1.pem": ["rsa", "-in", self.priv, "-RSAPublicKey_out"],
            "pkcs1.der": ["rsa", "-in", self.priv, "-RSAPublicKey_out", "-outform", "DER"],
        }
        for name, args in forms.items():
            with self.subTest(name):
                with open(self.path(name), "wb") as f:
                    f.write(openssl(*args))
                rc, text = self.run_script(self.path(name))
                self.assertEqual(rc, 0)
                self.assertEqual(header_bytes(text, "kManifestKeyModulus"), self.modulus)
                self.assertEqual(header_bytes(text, "kManifestKeyExponent"), b"\x01\x00\x01")

    def test_refused_inputs(self):
        small = self.path("small.pem")
        openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", small)
        small_pub = self.path("small_pub.pem")
        with open(small_pub, "wb") as f:
            f.write(openssl("pkey", "-in", small, "-pubout"))
        ec = self.path("ec.pem")
        openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", ec)
        ec_pub = self.path("ec_pub.pem")
        with open(ec_pub, "wb") as f:
            f.write(openssl("pkey", "-in", ec, "-pubout"))
        garbage = self.path("garbage.der")
        with open(garbage, "wb") as f:
            f.write(b"\x30\x82\xff\xff")
        for name, key in {"private key": self.priv, "1024-bit key": small_pub,
                          "EC key": ec_pub, "truncated DER": garbage}.items():
            with self.subTest(name):
                rc, text = self.run_script(key)
                self.assertNotEqual(rc, 0)
                self.assertEqual(text, "")


if __name__ == "__main__":
    unittest.main()
