#pragma once
// WEP keys from a passphrase, as access points and client cards of the time made them.

#include <QByteArray>

// The common 40-bit generator: the passphrase's bytes XORed into a 32-bit seed, then twenty
// steps of the linear congruential generator (214013, 2531011), each giving bits 16..23.
// Bytes 0..4 are key 1, 5..9 key 2, 10..14 key 3, 15..19 key 4.
QByteArray GenerateWep40(const QByteArray& passphrase);

// The 128-bit generator: MD5 of 64 bytes of the passphrase repeated; bytes 0..12 are the key,
// bytes 13..19 are 0. An empty passphrase gives 20 zero bytes.
QByteArray GenerateWep128(const QByteArray& passphrase);
