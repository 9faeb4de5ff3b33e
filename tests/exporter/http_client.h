#pragma once
// A small blocking HTTP/1.1 client for the exporter's tests: one request per connection
// (or raw bytes, for requests a proper client would never send), the answer read whole.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <optional>

namespace TestSupport {

struct HttpReply {
    int Status = 0;                       // 0: no answer (see Error)
    QMap<QByteArray, QByteArray> Headers; // names in lower case
    QByteArray Body;
    bool Closed = false; // the server closed the connection without an answer
    QString Error;
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Sends `request` as it stands to 127.0.0.1:port and reads one answer (at most `timeoutMs`).
HttpReply HttpExchange(quint16 port, const QByteArray& request, int timeoutMs = 10000);
// GET `target` (path and query) with the headers given.
HttpReply HttpGet(quint16 port, const QByteArray& target, const HttpHeaders& headers = {},
                  int timeoutMs = 10000);

// The value of a sample line "name{labels} value" or "name value" in an exposition; nullopt
// when the line is not there. `series` is everything before the value.
std::optional<double> SampleValue(const QByteArray& exposition, const QByteArray& series);

} // namespace TestSupport
