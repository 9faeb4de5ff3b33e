// tftp_put FILE HOST PORT NAME [BLKSIZE]: sends FILE to the TFTP server at HOST:PORT as NAME
// with the station's client (octet mode), as curl -T does. Exit 0 on success, 1 otherwise.

#include "core/firmware/id_trivial_ftp.h"

#include <QFile>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc < 5 || argc > 6) {
        std::fprintf(stderr, "usage: tftp_put FILE HOST PORT NAME [BLKSIZE]\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tftp_put: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    TIdTrivialFTP client;
    client.Host = QString::fromLocal8Bit(argv[2]);
    client.Port = static_cast<quint16>(QByteArray(argv[3]).toUInt());
    client.RequestedBlockSize = argc == 6 ? QByteArray(argv[5]).toInt() : 512;
    client.ReceiveTimeout = 5000;
    try {
        client.UploadStream(bytes, QString::fromLocal8Bit(argv[4]));
    } catch (const EError& e) {
        std::fprintf(stderr, "tftp_put: %s\n", e.Message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
