#pragma once
// BER encoding and decoding of SNMP v1 messages. Net-SNMP's libsnmp does the work;
// its headers stay inside snmp_codec.cpp.

#include "core/snmp/snmp_message.h"

#include <QByteArray>
#include <cstddef>

namespace SnmpCodec {

// Initialises the library once per process (no MIB files, no config files). Thread-safe;
// every other function calls it, so calling it early only moves the cost.
void Initialize();

// Encodes the message as SNMP v1 with the message's community. Throws ESnmpError
// when a variable cannot be encoded (a bad OID, a value that does not fit its type).
QByteArray Encode(const TSnmpMessage& message);

// Decodes one datagram. Returns false, leaving `out` unspecified, for anything that is
// not a well-formed SNMP v1 message.
bool Decode(const char* data, std::size_t length, TSnmpMessage& out);
inline bool Decode(const QByteArray& datagram, TSnmpMessage& out) {
    return Decode(datagram.constData(), static_cast<std::size_t>(datagram.size()), out);
}

// True when the text is a dotted OID the encoder accepts (2..128 numeric arcs).
bool IsValidOid(const QString& oid);

} // namespace SnmpCodec
