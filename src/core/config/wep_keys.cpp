/*
 * Turns a passphrase into a 20-byte WEP key block: the 40-bit path folds the bytes into a seed and
 * runs a congruential sequence, and the 128-bit path keeps 13 bytes of an MD5.
 */
#include "core/config/wep_keys.h"

#include <QCryptographicHash>

QByteArray GenerateWep40(const QByteArray& passphrase) {
    quint32 seed = 0;
    for (qsizetype i = 0; i < passphrase.size(); ++i)
        seed ^= static_cast<quint32>(static_cast<quint8>(passphrase[i])) << (8 * (i % 4));
    QByteArray key(20, '\0');
    for (int i = 0; i < 20; ++i) {
        seed = seed * 214013u + 2531011u;
        key[i] = static_cast<char>((seed >> 16) & 0xFF);
    }
    return key;
}

QByteArray GenerateWep128(const QByteArray& passphrase) {
    QByteArray key(20, '\0');
    if (passphrase.isEmpty())
        return key;
    QByteArray block(64, '\0');
    for (int i = 0; i < 64; ++i)
        block[i] = passphrase[i % passphrase.size()];
    const QByteArray digest = QCryptographicHash::hash(block, QCryptographicHash::Md5);
    key.replace(0, 13, digest.left(13));
    return key;
}
